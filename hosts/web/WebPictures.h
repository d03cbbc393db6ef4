#pragma once

#include <engine/servers/ImageDecoder.h>

#include <string>

/// The size a WebP file's first bytes claim (its RIFF header and first chunk: VP8, VP8L or VP8X);
/// false with the reason when they are no WebP or claim more than kPngMaxSide a side.
bool webpSize(const std::string& head, int& width, int& height, std::string& why);

/// The browser host's pictures: WebP files the page has decoded with the browser's own decoder
/// before the engine asks for them (see glowpike-loader.js), whose pixels this copies into the
/// engine's; any PNG goes to the platform's PNG decoder.
const engine::ImageDecoder& webPictureDecoder();
