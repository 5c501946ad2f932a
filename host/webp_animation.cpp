// The animation encoder of libwebp, lossless, one ARGB picture reused for
// every frame.
#include "host/webp_animation.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include "host/replacing_file.h"
#include "platform/graphics/pixel_order.h"

namespace platform {

// Builds a lossless animation in memory and writes it out at the end. Start prepares the encoder
// and one reusable picture; each frame then passes through Copy, which converts the pixels into
// that picture, and Encode, which hands it to libwebp with its start time. Finish closes the
// timeline, assembles the file and writes it through WriteWholeFile. They share this state: frames
// counts the frame times used so far and so gives the next start time, and failed, once set, makes
// Copy, Encode and Finish refuse.
struct WebpAnimation::Impl {
    WebPAnimEncoder* encoder = nullptr;
    WebPConfig config{};
    WebPPicture picture{};  // the frame being handed over, ARGB
    int frames = 0;
    bool failed = false;

    // Also runs when Start gives up halfway, when the encoder may still be null.
    ~Impl() {
        WebPPictureFree(&picture);
        if (encoder) WebPAnimEncoderDelete(encoder);
    }

    std::string EncoderError() const {
        const char* text = WebPAnimEncoderGetError(encoder);
        return text && *text ? text : "the encoder failed";
    }
};

WebpAnimation::WebpAnimation(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebpAnimation::~WebpAnimation() = default;

std::unique_ptr<WebpAnimation> WebpAnimation::Start(int width, int height, std::string& error) {
    if (width <= 0 || height <= 0 || width > WEBP_MAX_DIMENSION || height > WEBP_MAX_DIMENSION) {
        error = "an animation of " + std::to_string(width) + "x" + std::to_string(height) +
                " is outside 1 to " + std::to_string(WEBP_MAX_DIMENSION) + " pixels a side";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options) || !WebPConfigInit(&impl->config) ||
        !WebPPictureInit(&impl->picture)) {
        error = "the installed libwebp does not match the one quorls was built with";
        return nullptr;
    }
    // A loop count of 0 repeats the animation without end.
    options.anim_params.loop_count = 0;
    options.anim_params.bgcolor = 0xFF000000;
    // Every frame is a change from the one before: key frames cost both size and time, and nobody seeks.
    options.kmin = 0;
    options.kmax = 0;
    options.allow_mixed = 0;
    options.minimize_size = 0;
    impl->config.lossless = 1;
    impl->config.exact = 1;
    // The fastest effort: most of a frame's cost is the encoder comparing it with the last one anyway.
    impl->config.method = 0;
    // With lossless set, quality governs the compression effort and not the fidelity of the
    // pixels.
    impl->config.quality = 10;
    impl->config.thread_level = 0;
    // This and the two sides must be set before WebPPictureAlloc, which uses them to choose the
    // kind and size of the buffer.
    impl->picture.use_argb = 1;
    impl->picture.width = width;
    impl->picture.height = height;
    impl->encoder = WebPAnimEncoderNew(width, height, &options);
    if (!impl->encoder || !WebPPictureAlloc(&impl->picture)) {
        error = "out of memory for an animation of " + std::to_string(width) + "x" + std::to_string(height);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<WebpAnimation>(new WebpAnimation(std::move(impl)));
}

bool WebpAnimation::Add(const Surface& picture, int frames, std::string& error) {
    return Copy(picture, error) && Encode(frames, error);
}

bool WebpAnimation::Copy(const Surface& picture, std::string& error) {
    Impl& x = *impl_;
    if (x.failed) return false;
    if (picture.Width() != x.picture.width || picture.Height() != x.picture.height) {
        error = "a frame of " + std::to_string(picture.Width()) + "x" + std::to_string(picture.Height()) +
                " in an animation of " + std::to_string(x.picture.width) + "x" + std::to_string(x.picture.height);
        x.failed = true;
        return false;
    }
    for (int y = 0; y < picture.Height(); ++y) {
        const ColorRef* source = picture.Row(y);
        uint32_t* target = x.picture.argb + static_cast<std::size_t>(y) * x.picture.argb_stride;
        for (int i = 0; i < picture.Width(); ++i) {
            target[i] = 0xFF000000u | SwapRedBlue(source[i]);
        }
    }
    return true;
}

bool WebpAnimation::Encode(int frames, std::string& error) {
    Impl& x = *impl_;
    if (x.failed) return false;
    if (frames <= 0) return true;
    // Subtracting instead of adding keeps the check itself from overflowing, and the limit keeps
    // x.frames * kFrameMs within an int.
    if (frames > kMostFrames - x.frames) {
        error = "more than " + std::to_string(kMostFrames) + " frames";
        x.failed = true;
        return false;
    }
    // Only the start time is passed; a picture lasts until the next one starts. After Encode(1)
    // and Encode(3) the pictures start at 0 and 100 ms, and the next time is 400 ms.
    if (!WebPAnimEncoderAdd(x.encoder, &x.picture, x.frames * kFrameMs, &x.config)) {
        error = x.EncoderError();
        x.failed = true;
        return false;
    }
    x.frames += frames;
    return true;
}

int WebpAnimation::Frames() const { return impl_->frames; }

bool WebpAnimation::Finish(const std::string& path, std::string& error) {
    Impl& x = *impl_;
    if (x.failed) {
        error = path + ": the recording stopped after an earlier failure";
        return false;
    }
    x.failed = true;  // one finish only
    WebPData data;
    // Initialised before anything can fail, so the clearing on the error path is valid even if
    // nothing was assembled.
    WebPDataInit(&data);
    // The null frame carries the end time, which gives the last picture its length.
    if (x.frames == 0 || !WebPAnimEncoderAdd(x.encoder, nullptr, x.frames * kFrameMs, nullptr) ||
        !WebPAnimEncoderAssemble(x.encoder, &data)) {
        error = path + ": " + (x.frames == 0 ? std::string("no frames") : x.EncoderError());
        WebPDataClear(&data);
        return false;
    }
    // The assembled bytes belong to this function, so they are released whether or not the write
    // succeeds.
    bool ok = WriteWholeFile(path, data.bytes, data.size, error);
    WebPDataClear(&data);
    return ok;
}

}  // namespace platform
