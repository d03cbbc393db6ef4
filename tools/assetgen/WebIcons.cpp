// webicons: writes the web app's home-screen icons, the window icon's picture at the sizes phones
// ask for: icon-192.png and icon-512.png (round badge, transparent corners), icon-maskable-512.png
// (the badge inside the safe zone on a full square, for launchers that cut their own shape) and
// apple-touch-icon.png (180 px, opaque: iOS paints transparency black).
#include "IconArt.h"
#include "OutputTree.h"
#include "PngEncoder.h"

#include <cstdio>
#include <exception>
#include <string_view>

namespace {

using assetgen::Image;
using assetgen::Rgba;

/// The badge's own night blue, so the square around it reads as the badge grown to the edges.
constexpr Rgba kGround = Rgba::bytes(8, 12, 28);

/// The icon at `badge` px centred on an opaque `size` px square.
Image onSquare(int size, int badge) {
    Image square(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            square.set(x, y, kGround);
    square.draw(assetgen::IconArt::windowIcon(badge), (size - badge) / 2, (size - badge) / 2);
    return square;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "--out") {
        std::fprintf(stderr,
                     "usage: webicons --out DIR\n  writes the web app's home-screen icons into DIR\n");
        return argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h") ? 0
                                                                                                         : 2;
    }
    try {
        const assetgen::OutputTree out(argv[2]);
        using assetgen::PngEncoder;
        out.write("icon-192.png", PngEncoder::encode(assetgen::IconArt::windowIcon(192)));
        out.write("icon-512.png", PngEncoder::encode(assetgen::IconArt::windowIcon(512)));
        // The maskable safe zone is the centred circle of 80 % of the width.
        out.write("icon-maskable-512.png", PngEncoder::encode(onSquare(512, 410)));
        out.write("apple-touch-icon.png", PngEncoder::encode(onSquare(180, 172)));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "webicons: %s\n", e.what());
        return 1;
    }
    return 0;
}
