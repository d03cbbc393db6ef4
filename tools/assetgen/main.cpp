// assetgen: writes every data file the app ships (art, sprite sheet, fonts, sounds) into a
// resource root. Same inputs, same bytes.

#include "Generator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#ifndef ASSETGEN_DISPLAY_FONT
// Fallback that lets the file compile when the build defines no font path.
#define ASSETGEN_DISPLAY_FONT ""
#endif
#ifndef ASSETGEN_SANS_FONT
#define ASSETGEN_SANS_FONT ""
#endif
#ifndef ASSETGEN_BOLD_FONT
#define ASSETGEN_BOLD_FONT ""
#endif

namespace {

// Takes the stream so that requested help goes to stdout and the reminder after a mistake to
// stderr.
void usage(std::FILE* to) {
    std::fprintf(to, "usage: assetgen --out DIR [--display-font FILE] [--sans-font FILE] [--bold-font FILE] "
                     "[--threads N]\n"
                     "  writes the app's resources under DIR/res\n");
}

} // namespace

// Starts from the built-in font paths, lets arguments override them, checks the result and runs
// the generator. Returns 0 for success or help, 1 when generation throws a std::exception and 2
// for a bad command line.
int main(int argc, char** argv) {
    assetgen::GeneratorOptions options;
    options.displayFont = ASSETGEN_DISPLAY_FONT;
    options.sansFont = ASSETGEN_SANS_FONT;
    options.boldFont = ASSETGEN_BOLD_FONT;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // Tested before the check for a value, because help is the one option that takes none.
        if (arg == "--help" || arg == "-h") {
            usage(stdout);
            return 0;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "assetgen: %s needs a value\n", argv[i]);
            usage(stderr);
            return 2;
        }
        // This moves i onto the value, so from here the option's name is argv[i - 1]. A repeated
        // option replaces the earlier value.
        std::string value = argv[++i];
        if (arg == "--out") {
            options.outputRoot = value;
        } else if (arg == "--display-font") {
            options.displayFont = value;
        } else if (arg == "--sans-font") {
            options.sansFont = value;
        } else if (arg == "--bold-font") {
            options.boldFont = value;
        } else if (arg == "--threads") {
            char* end = nullptr;
            unsigned long n = std::strtoul(value.c_str(), &end, 10);
            // The end pointer must reach the terminator, so "8x" is refused. An empty value would
            // pass that test and needs its own; "-1" wraps to a huge number and fails the limit.
            if (value.empty() || *end != '\0' || n > 256) {
                std::fprintf(stderr, "assetgen: --threads wants a number from 0 to 256, not '%s'\n",
                             value.c_str());
                return 2;
            }
            options.threads = static_cast<unsigned>(n);
        } else {
            std::fprintf(stderr, "assetgen: unknown option %s\n", argv[i - 1]);
            usage(stderr);
            return 2;
        }
    }
    if (options.outputRoot.empty()) {
        std::fprintf(stderr, "assetgen: --out is required\n");
        usage(stderr);
        return 2;
    }
    // Checked after parsing, since an option may fill in a path the build left out.
    for (const auto* font : {&options.displayFont, &options.sansFont, &options.boldFont}) {
        if (font->empty()) {
            std::fprintf(
                stderr,
                "assetgen: no font file configured; pass --display-font, --sans-font and --bold-font\n");
            return 2;
        }
    }

    // The steady clock keeps the elapsed time right even if the system time is changed during the
    // run.
    auto started = std::chrono::steady_clock::now();
    try {
        assetgen::Generator(options).run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "assetgen: %s\n", error.what());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("assetgen: wrote %zu files under %s in %.2f s\n", assetgen::Generator::outputFiles().size(),
                options.outputRoot.string().c_str(), seconds);
    return 0;
}
