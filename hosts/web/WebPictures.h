#pragma once

#include <engine/platform/sdl/SdlRenderer.h>
#include <engine/servers/ImageDecoder.h>

struct SDL_Texture;

#include <string>

/// The size a WebP file's first bytes claim (its RIFF header and first chunk: VP8, VP8L or VP8X);
/// false with the reason when they are no WebP or claim more than kPngMaxSide a side.
bool webpSize(const std::string& head, int& width, int& height, std::string& why);

/// Whether a WebP file's first bytes promise that every pixel is opaque (a simple lossy file, or an
/// extended one without the alpha flag); false when they cannot promise it.
bool webpOpaque(const std::string& head);

/// The browser host's pictures: WebP files the page has decoded with the browser's own decoder
/// before the engine asks for them (see glowpike-loader.js). A picture drawn at its own size stays
/// the browser's (a held picture the renderer uploads with `uploadWebPicture`); one the engine
/// needs in memory is copied into its pixels. Any PNG goes to the platform's PNG decoder.
const engine::ImageDecoder& webPictureDecoder();

/// Puts a held picture of `webPictureDecoder` into the SDL renderer's texture straight from the
/// browser's bitmap (the renderer's SdlRenderer::HeldUpload); false when that renderer draws
/// without WebGL or the browser has let the bitmap go.
bool uploadWebPicture(SDL_Texture* texture, const engine::HeldPicture& picture);

/// Puts rows [firstRow, firstRow + rows) of such a picture into the same rows of the texture (the
/// renderer's SdlRenderer::HeldBand), from a bitmap of that band the page makes ahead (not yet while
/// it does); failed as above, or where the page cannot make one (an image element).
engine::SdlRenderer::Band uploadWebPictureBand(SDL_Texture* texture, const engine::HeldPicture& picture,
                                               int firstRow, int rows);
