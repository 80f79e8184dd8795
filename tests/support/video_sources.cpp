/*
 * Puts two ways of reading a video behind FrameSource, so the same checks can run on either.
 * CoreSource asks the decoder's VideoSource directly; LibrarySource goes through the AVIFile
 * calls, where file, stream and frame getter are each opened from the one before. Both do their
 * opening in the constructor and throw when it fails, which the checks report as a source that
 * cannot open.
 */
#include "tests/support/video_sources.h"

#include "platform/avifil32/avifil32.h"
#include "platform/decoder/media_file.h"

#include <stdexcept>

namespace testing_support {
namespace {

class CoreSource : public FrameSource {
public:
    explicit CoreSource(const std::string& path) : source_(OpenVideoSource(path)) {}
    int32_t frameCount() override { return source_->info().frameCount; }
    std::optional<DibView> frame(int32_t n) override
    {
        // The view only borrows the pixels. Holding the image in last_ keeps them alive until the
        // next call replaces it.
        last_ = source_->frame(n);
        if (!last_) return std::nullopt;
        return DibView{last_->width(), last_->height(), last_->bits()};
    }

private:
    std::unique_ptr<decoder::VideoSource> source_;
    std::shared_ptr<const decoder::DibImage> last_;
};

class LibrarySource : public FrameSource {
public:
    explicit LibrarySource(const std::string& path)
    {
        // Paired with the AVIFileExit in close(). A constructor that throws does not get its
        // destructor run, so each failure below goes through fail(), which releases what was
        // opened so far.
        AVIFileInit();
        const AviResult opened = AVIFileOpenA(&file_, path.c_str(), OF_READ, nullptr);
        if (opened != AVIERR_OK) fail("AVIFileOpenA", opened);
        const AviResult stream = AVIFileGetStream(file_, &stream_, streamtypeVIDEO, 0);
        if (stream != AVIERR_OK) fail("AVIFileGetStream", stream);
        AviStreamInfoA info{};
        const AviResult told = AVIStreamInfo(stream_, &info, sizeof info);
        if (told != AVIERR_OK) fail("AVIStreamInfo", told);
        length_ = int32_t(info.dwLength);
        frames_ = AVIStreamGetFrameOpen(stream_, nullptr);
        // This call signals failure by a null handle and has no AviResult, so AVIERR_OK merely
        // fills the parameter.
        if (!frames_) fail("AVIStreamGetFrameOpen", AVIERR_OK);
    }
    ~LibrarySource() override { close(); }
    // A copy would release the same handles a second time.
    LibrarySource(const LibrarySource&) = delete;
    LibrarySource& operator=(const LibrarySource&) = delete;

    int32_t frameCount() override { return length_; }
    std::optional<DibView> frame(int32_t n) override
    {
        const auto* dib = static_cast<const AviBitmapInfoHeader*>(AVIStreamGetFrame(frames_, n));
        if (!dib) return std::nullopt;
        // DibView can only describe 24-bit bottom-up rows, and a negative height means top-down
        // ones. The pixels follow the header directly, biSize bytes from its start.
        if (dib->biBitCount != 24 || dib->biHeight < 0) throw std::runtime_error("not a 24-bit bottom-up bitmap");
        return DibView{dib->biWidth, dib->biHeight, reinterpret_cast<const uint8_t*>(dib) + dib->biSize};
    }

private:
    [[noreturn]] void fail(const char* call, AviResult result)
    {
        close();
        throw std::runtime_error(std::string(call) + " gave " + std::to_string(result));
    }
    // Releases in the reverse order of opening, the library itself last. Handles never opened are
    // null and skipped, and clearing them all makes a second call do nothing.
    void close()
    {
        if (frames_) AVIStreamGetFrameClose(frames_);
        if (stream_) AVIStreamRelease(stream_);
        if (file_) AVIFileRelease(file_);
        if (initialised_) AVIFileExit();
        frames_ = nullptr;
        stream_ = nullptr;
        file_ = nullptr;
        initialised_ = false;
    }

    bool initialised_ = true;
    PAVIFILE file_ = nullptr;
    PAVISTREAM stream_ = nullptr;
    PGETFRAME frames_ = nullptr;
    int32_t length_ = 0;
};

}  // namespace

std::unique_ptr<decoder::VideoSource> OpenVideoSource(const std::string& path)
{
    return std::make_unique<decoder::VideoSource>(decoder::MediaFile::open(path));
}

std::unique_ptr<FrameSource> CoreFrames(const std::string& path) { return std::make_unique<CoreSource>(path); }

std::unique_ptr<FrameSource> LibraryFrames(const std::string& path) { return std::make_unique<LibrarySource>(path); }

}  // namespace testing_support
