/*
 * Produces the app's generated assets: pictures, a sprite sheet with its plist, sounds, a bitmap
 * font, and copies of two fonts with a notice. Generator::run loads the fonts, queues the work as
 * jobs for a thread pool, and packs the sheet once the pool is done, because the frame jobs only
 * leave their images in memory. The app's pictures go through one shared ArtSets, the other files
 * straight to the OutputTree. Generator::outputFiles names the results without running any recipe,
 * so a change to what run writes has to be made there too.
 */
#include "Generator.h"

#include "ArtSets.h"
#include "AtlasBuilder.h"
#include "AudioEncoder.h"
#include "BackgroundArt.h"
#include "BitmapFontBuilder.h"
#include "BladeArt.h"
#include "ControlArt.h"
#include "CoverArt.h"
#include "Font.h"
#include "HiltArt.h"
#include "IconArt.h"
#include "OutputTree.h"
#include "PngEncoder.h"
#include "QuizArt.h"
#include "SaberSounds.h"
#include "TaskPool.h"

#include <functional>
#include <memory>
#include <sstream>
#include <utility>

namespace assetgen {

namespace {

// Joined to file names by plain concatenation, so each prefix must keep its closing slash.
const std::string kPng = "res/png/";
const std::string kFonts = "res/fonts/";
const std::string kAudio = "res/audio/";

// Owned by run for its whole length; recipes and jobs keep references to these fonts, so they must
// not be replaced or freed before the pool has finished.
struct Fonts {
    std::unique_ptr<Font> display;
    std::unique_ptr<Font> sans;
    std::unique_ptr<Font> bold;
};

using FrameRecipe = std::pair<std::string, std::function<Image()>>;

// Pairs each frame's name in the sheet with the function that draws it. Nothing is drawn here: run
// calls the functions later, from its jobs.
std::vector<FrameRecipe> frameRecipes(const Fonts& fonts) {
    using Icon = ControlArt::Icon;
    // The recipes capture these two by reference, which binds them to the Font objects and not to
    // the local names, so they stay valid after this function returns.
    const Font& display = *fonts.display;
    const Font& bold = *fonts.bold;
    const Rgba power{0.25f, 1.0f, 0.6f, 1}, light{0.35f, 0.75f, 1.0f, 1}, dark{1.0f, 0.22f, 0.2f, 1},
        duel{1.0f, 0.7f, 0.2f, 1};
    // Everything but the font is captured by value, since the parameters are gone when the recipe
    // runs. The word is kept as a bare pointer, so pass a string literal.
    auto toggle = [&bold](const char* word, Icon icon, Rgba colour, bool on) {
        return [&bold, word, icon, colour, on] { return ControlArt::toggle(bold, word, icon, colour, on); };
    };
    return {
        {"laser-red", [] { return BladeArt::blade(Rgba::bytes(255, 40, 45)); }},
        {"laser-green", [] { return BladeArt::blade(Rgba::bytes(60, 255, 90)); }},
        {"laser-blue", [] { return BladeArt::blade(Rgba::bytes(50, 140, 255)); }},
        {"laser-gay", [] { return BladeArt::rainbowBlade(); }},
        {"laser-violet", [] { return BladeArt::blade(Rgba::bytes(175, 70, 255)); }},
        {"light-background", [] { return BladeArt::lightBackground(); }},
        {"laser-side", [] { return BladeArt::sideLaser(); }},
        {"cover", [] { return CoverArt::screenCover(); }},
        {"vader_cover", [] { return CoverArt::helmetCover(); }},
        {"darth_nihilus_cover", [] { return CoverArt::hoodedMaskCover(); }},
        {"button-switch-on", toggle("POWER", Icon::Power, power, true)},
        {"button-switch-off", toggle("POWER", Icon::Power, power, false)},
        {"button-lightside-on", toggle("LIGHT", Icon::Light, light, true)},
        {"button-lightside-off", toggle("LIGHT", Icon::Light, light, false)},
        {"button-darkside-on", toggle("DARK", Icon::Dark, dark, true)},
        {"button-darkside-off", toggle("DARK", Icon::Dark, dark, false)},
        {"button-duel-on", toggle("DUEL", Icon::Duel, duel, true)},
        {"button-duel-off", toggle("DUEL", Icon::Duel, duel, false)},
        {"button-settings", [] { return ControlArt::settingsButton(); }},
        {"test/header-chooseyourside",
         [&display] { return QuizArt::title(display, "CHOOSE YOUR SIDE", 1000, 200); }},
        {"test/button-answer", [] { return QuizArt::answerBar(false); }},
        {"test/button-answer-selected", [] { return QuizArt::answerBar(true); }},
        {"test/text-youchoose", [&display] { return QuizArt::title(display, "YOU CHOOSE", 1000, 160); }},
        {"test/side-light", [] { return QuizArt::emblem(QuizArt::Side::Light); }},
        {"test/side-dark", [] { return QuizArt::emblem(QuizArt::Side::Dark); }},
        {"test/text-light", [&display] { return QuizArt::sideName(display, QuizArt::Side::Light); }},
        {"test/text-dark", [&display] { return QuizArt::sideName(display, QuizArt::Side::Dark); }},
        {"resultlightback", [] { return QuizArt::resultBackground(); }},
        {"check-on", [] { return ControlArt::checkBox(true); }},
        {"check-off", [] { return ControlArt::checkBox(false); }},
        {"button-close", [] { return ControlArt::closeButton(); }},
    };
}

using SoundRecipe = std::pair<std::string, std::function<SaberSounds::Samples()>>;

// File names below the audio folder with the function that synthesises each. The extension
// matters: run picks the encoder by it.
std::vector<SoundRecipe> soundRecipes() {
    std::vector<SoundRecipe> sounds = {
        {"start.mp3", SaberSounds::ignition},
        {"background.mp3", SaberSounds::hum},
        {"end.mp3", SaberSounds::retraction},
        {"start_kyle.mp3", SaberSounds::unstableIgnition},
        {"background_kyle.mp3", SaberSounds::unstableHum},
        {"end_kyle.mp3", SaberSounds::unstableRetraction},
        {"switch.mp3", SaberSounds::click},
        {"opengame.wav", SaberSounds::chime},
    };
    // Variants count from 1 up to and including kVariants; if that were 3, the files would be
    // impact1 to impact3 and random1 to random3. Each recipe copies i, because the loop variable
    // changes and then ends before the recipe is called.
    for (int i = 1; i <= SaberSounds::kVariants; ++i) {
        sounds.push_back({"impact" + std::to_string(i) + ".mp3", [i] { return SaberSounds::impact(i); }});
        sounds.push_back({"random" + std::to_string(i) + ".mp3", [i] { return SaberSounds::swing(i); }});
    }
    return sounds;
}

// Matched by file name; the package also gives the path of the licence text named in the notice.
struct KnownFont {
    const char* file;
    const char* package;
    const char* licence;
};

// The fonts the build looks for by default; anything else is described by its own name table.
constexpr KnownFont kKnownFonts[] = {
    {"FerriteCoreDX-Display.otf", "fonts-ferrite-core", "SIL Open Font License 1.1"},
    {"Cabin-Regular.otf", "fonts-cabin", "SIL Open Font License 1.1"},
    {"Cabin-Bold.otf", "fonts-cabin", "SIL Open Font License 1.1"},
};

std::string noticeEntry(const std::string& shippedAs, const std::filesystem::path& source, const Font& font) {
    std::ostringstream out;
    out << shippedAs << "\n"
        << "  is a copy of " << source.string() << "\n"
        << "  font: " << font.nameString(4) << "\n";
    std::string copyright = font.nameString(0);
    if (!copyright.empty()) out << "  copyright: " << copyright << "\n";
    const KnownFont* known = nullptr;
    // Only the last part of the path is compared, so Cabin-Bold.otf is recognised in whatever
    // folder it lies.
    for (const KnownFont& k : kKnownFonts)
        if (source.filename() == k.file) known = &k;
    std::string licence = font.nameString(13);
    // The table takes precedence over the licence string inside the font, which is used only for
    // fonts not listed.
    if (known) {
        out << "  Debian package: " << known->package << "\n"
            << "  licence: " << known->licence << " (full text in /usr/share/doc/" << known->package
            << "/copyright)\n";
    } else if (!licence.empty()) {
        // Keeps the first line, as a name table may hold a long licence text. Without a line break
        // find returns npos, and substr then takes the whole string.
        out << "  licence: " << licence.substr(0, licence.find('\n')) << "\n";
    }
    std::string licenceUrl = font.nameString(14);
    if (!licenceUrl.empty()) out << "  licence URL: " << licenceUrl << "\n";
    out << "  The file keeps the name the app asks for; its contents are that font, unchanged.\n\n";
    return out.str();
}

/// The pictures the app draws, each written in every set (the window's icon is not the app's).
std::vector<std::string> pictureFiles() {
    // Must match the pictures that run sends through the ArtSets, because outputFiles derives the
    // names of the per-set files from this list.
    std::vector<std::string> files = {kPng + "textures.png", kPng + "background.png", kFonts + "font1_0.png"};
    for (const std::string& key : HiltArt::keys())
        files.push_back(kPng + "sabers/" + key + ".png");
    return files;
}

// Shared by the jobs that hold an Image; the atlas already has raw pixels, so run hands those to
// the sets directly.
void writePicture(ArtSets& sets, const std::string& relative, const Image& image) {
    sets.write(relative, image.toRgba8(), image.width(), image.height());
}

} // namespace

Generator::Generator(GeneratorOptions options) : options_(std::move(options)) {}

// The hilt and sound names come from the same lists run uses, so a new hilt or sound appears here
// by itself. The fixed names are typed out and must be kept in step with run by hand.
std::vector<std::string> Generator::outputFiles() {
    std::vector<std::string> files = {kPng + "textures.png",
                                      kPng + "textures.plist",
                                      kPng + "background.png",
                                      kFonts + "font1.fnt",
                                      kFonts + "font1_0.png",
                                      kFonts + "Starjedi.ttf",
                                      kFonts + "MyriadPro-Regular.otf",
                                      kFonts + "NOTICE",
                                      "icon.png"};
    for (const std::string& key : HiltArt::keys())
        files.push_back(kPng + "sabers/" + key + ".png");
    for (const SoundRecipe& sound : soundRecipes())
        files.push_back(kAudio + sound.first);
    // Adds the files of the art sets to the master names listed above.
    for (const std::string& set : ArtSets::outputFiles(pictureFiles()))
        files.push_back(set);
    return files;
}

void Generator::run() const {
    const OutputTree out(options_.outputRoot);
    ArtSets sets(out);
    Fonts fonts;
    // Loaded before any job is queued, so an unusable font throws here, on the calling thread.
    fonts.display = std::make_unique<Font>(options_.displayFont.string());
    fonts.sans = std::make_unique<Font>(options_.sansFont.string());
    fonts.bold = std::make_unique<Font>(options_.boldFont.string());

    std::vector<FrameRecipe> frames = frameRecipes(fonts);
    // Given its full size up front: each job fills only its own element and the vector never grows
    // meanwhile, so the jobs need no lock.
    std::vector<Image> frameImages(frames.size());
    std::vector<SoundRecipe> sounds = soundRecipes();

    std::vector<TaskPool::Job> jobs;
    // The slowest pictures go first so that the pool ends evenly.
    jobs.push_back([&sets] { writePicture(sets, kPng + "background.png", BackgroundArt::background()); });
    // Beside the app's own tree: only the desktop window uses it.
    jobs.push_back([&out] { out.write("icon.png", PngEncoder::encode(IconArt::windowIcon())); });
    // The key is copied into the job, which then does not depend on the list this loop walks.
    for (const std::string& key : HiltArt::keys())
        jobs.push_back(
            [&sets, key] { writePicture(sets, kPng + "sabers/" + key + ".png", HiltArt::hilt(key)); });
    // The index is copied, while both vectors are captured by reference and must keep their size
    // until the pool is done.
    for (std::size_t i = 0; i < frames.size(); ++i)
        jobs.push_back([&frames, &frameImages, i] { frameImages[i] = frames[i].second(); });
    for (const SoundRecipe& sound : sounds) {
        // Refers to an element of the local sounds vector, which is not changed after this and
        // outlives the pool run.
        jobs.push_back([&out, &sound] {
            SaberSounds::Samples samples = sound.second();
            // The length test keeps the subtraction from wrapping below zero on a short name. For
            // opengame.wav, 12 characters long, the last four start at 8 and select WAV; start.mp3
            // goes to the MP3 encoder.
            bool wav = sound.first.size() > 4 && sound.first.substr(sound.first.size() - 4) == ".wav";
            out.write(kAudio + sound.first, wav ? AudioEncoder::wav(samples, SaberSounds::kSampleRate)
                                                : AudioEncoder::mp3(samples, SaberSounds::kSampleRate));
        });
    }
    jobs.push_back([&out, &sets, &fonts] {
        // Line height 68 px: at the label's scale of 1.6 a name stands about 27 design units tall.
        BitmapFontBuilder::Result font =
            BitmapFontBuilder::build(*fonts.display, "Glowpike Display", 68, "font1_0.png");
        // The file name must be the page name passed to build above. The page is written as a
        // picture in every set, the description only once.
        writePicture(sets, kFonts + "font1_0.png", font.page);
        out.write(kFonts + "font1.fnt", font.description);
    });
    // Only the display and sans fonts are shipped; the bold one is just drawn with, so it gets
    // neither a copy nor an entry.
    jobs.push_back([this, &out, &fonts] {
        out.copy(options_.displayFont, kFonts + "Starjedi.ttf");
        out.copy(options_.sansFont, kFonts + "MyriadPro-Regular.otf");
        std::string notice = "Fonts shipped with Glowpike under the names the app asks for.\n\n";
        notice += noticeEntry("Starjedi.ttf", options_.displayFont, *fonts.display);
        notice += noticeEntry("MyriadPro-Regular.otf", options_.sansFont, *fonts.sans);
        notice +=
            "The bitmap font font1.fnt / font1_0.png is rendered at build time from the font shipped as\n"
            "Starjedi.ttf, under the same licence.\n";
        out.write(kFonts + "NOTICE", notice);
    });
    // Everything below relies on all jobs having ended here: the atlas reads the images they left
    // in frameImages.
    TaskPool::run(jobs, options_.threads);

    AtlasBuilder atlas;
    // Frames are added in recipe order, not in the order the jobs finished, so the thread count
    // does not change what the packer is given.
    for (std::size_t i = 0; i < frames.size(); ++i)
        atlas.add(frames[i].first, frameImages[i]);
    // Has to follow the last add and come before the texture, size and plist are read.
    atlas.pack();
    sets.write(kPng + "textures.png", atlas.texture(), atlas.width(), atlas.height());
    // One plist for every set: its rectangles are the master's, whatever the pixels' size.
    out.write(kPng + "textures.plist", atlas.plist("textures.png"));
    // Comes last, when every picture, the sheet included, has gone through the sets.
    sets.writeSizes();
}

} // namespace assetgen
