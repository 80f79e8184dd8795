#include "convert/jpeg_writer.h"

#include "platform/errors/errors.h"
#include "platform/imageview/jpeg_error_trap.h"

#include <new>

namespace avi2orv {

namespace {

// Compresses straight into a std::vector that grows as the library fills it.
// A vector that is already large enough is written over as it stands, so a
// buffer kept from picture to picture is neither grown nor cleared again.
struct VectorDestination {
    jpeg_destination_mgr manager{};
    std::vector<uint8_t>* bytes = nullptr;
    std::size_t used = 0;  // once the compression has finished

    void install(j_compress_ptr cinfo, std::vector<uint8_t>& out)
    {
        bytes = &out;
        manager.init_destination = &VectorDestination::init;
        manager.empty_output_buffer = &VectorDestination::grow;
        manager.term_destination = &VectorDestination::term;
        cinfo->dest = &manager;
    }

private:
    static VectorDestination& of(j_compress_ptr cinfo) { return *reinterpret_cast<VectorDestination*>(cinfo->dest); }

    static void resizeOrFail(j_compress_ptr cinfo, std::size_t size)
    {
        bool resized = true;
        try {
            of(cinfo).bytes->resize(size);
        } catch (const std::bad_alloc&) {
            resized = false;
        }
        if (!resized)
            ERREXIT(cinfo, JERR_OUT_OF_MEMORY);  // jumps away: no object with a destructor is alive here
    }

    static void init(j_compress_ptr cinfo)
    {
        const std::size_t guess = 4096 + std::size_t(cinfo->image_width) * cinfo->image_height / 4;
        if (of(cinfo).bytes->size() < guess) resizeOrFail(cinfo, guess);
        of(cinfo).used = 0;
        cinfo->dest->next_output_byte = of(cinfo).bytes->data();
        cinfo->dest->free_in_buffer = of(cinfo).bytes->size();
    }

    // Called only when the buffer is full.
    static boolean grow(j_compress_ptr cinfo)
    {
        std::vector<uint8_t>& out = *of(cinfo).bytes;
        const std::size_t used = out.size();
        resizeOrFail(cinfo, used * 2);
        cinfo->dest->next_output_byte = out.data() + used;
        cinfo->dest->free_in_buffer = out.size() - used;
        return TRUE;
    }

    static void term(j_compress_ptr cinfo)
    {
        of(cinfo).used = of(cinfo).bytes->size() - cinfo->dest->free_in_buffer;
    }
};

static_assert(offsetof(VectorDestination, manager) == 0);

JSAMPROW rowAt(const RgbRows& rows, int y)
{
    // libjpeg's row type is not const, but compression only reads the rows.
    return const_cast<JSAMPROW>(rows.top + rows.stride * y);
}

#ifdef JCS_EXTENSIONS
constexpr bool kSwapsInPlace = false;
#else
constexpr bool kSwapsInPlace = true;
#endif

// The parts that run under the error trap. rowPointers and scratch are sized by
// the caller, so nothing here allocates outside the library.
void startTrapped(jpeg_compress_struct& cinfo, int width, int height, TripleOrder order, int quality)
{
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
#ifdef JCS_EXTENSIONS
    cinfo.in_color_space = order == TripleOrder::Bgr ? JCS_EXT_BGR : JCS_RGB;
#else
    (void)order;
    cinfo.in_color_space = JCS_RGB;
#endif
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
}

void writeTrapped(jpeg_compress_struct& cinfo, const RgbRows& rows, std::vector<JSAMPROW>& rowPointers,
                  std::vector<uint8_t>& scratch)
{
    if (!kSwapsInPlace || rows.order == TripleOrder::Rgb) {
        for (int y = 0; y < rows.height; ++y)
            rowPointers[std::size_t(y)] = rowAt(rows, y);
        jpeg_write_scanlines(&cinfo, rowPointers.data(), static_cast<JDIMENSION>(rows.height));
    } else {
        JSAMPROW line = scratch.data();
        for (int y = 0; y < rows.height; ++y) {
            const uint8_t* in = rowAt(rows, y);
            for (int x = 0; x < rows.width * 3; x += 3) {
                line[x] = in[x + 2];
                line[x + 1] = in[x + 1];
                line[x + 2] = in[x];
            }
            jpeg_write_scanlines(&cinfo, &line, 1);
        }
    }
}

}  // namespace

std::vector<uint8_t> CompressJpeg(const RgbRows& rows, int quality)
{
    return JpegCompressor().compressToVector(rows, quality);
}

// The compressor lives from one picture to the next; the library's per-picture
// state ends with each jpeg_finish_compress, and jpeg_set_defaults sets every
// parameter again.
struct JpegCompressor::Impl {
    jpeg_compress_struct cinfo{};
    JpegErrorTrap trap;
    VectorDestination destination;
    std::vector<uint8_t> bytes;
    std::vector<JSAMPROW> rowPointers;
    std::vector<uint8_t> scratch;
    bool created = false;
    bool compressing = false;  // started and not finished

    // Runs library calls under the error trap. After an error the compressor
    // is made anew for the next picture.
    template <typename Calls>
    void trapped(Calls calls)
    {
        if (!created) cinfo.err = trap.install();
        if (setjmp(trap.jump)) {
            jpeg_destroy_compress(&cinfo);
            created = compressing = false;
            throw JpegError(trap.code);
        }
        if (!created) {
            jpeg_create_compress(&cinfo);
            destination.install(&cinfo, bytes);
            created = true;
        }
        calls();
    }
};

JpegCompressor::JpegCompressor() : impl_(std::make_unique<Impl>()) {}

JpegCompressor::~JpegCompressor()
{
    if (impl_->created) jpeg_destroy_compress(&impl_->cinfo);
}

void JpegCompressor::start(int width, int height, TripleOrder order, int quality)
{
    Impl& d = *impl_;
    if (kSwapsInPlace && order == TripleOrder::Bgr) d.scratch.resize(std::size_t(width > 0 ? width : 0) * 3);
    d.trapped([&] {
        if (d.compressing) jpeg_abort_compress(&d.cinfo);
        d.compressing = false;
        startTrapped(d.cinfo, width, height, order, quality);
        d.compressing = true;
    });
}

void JpegCompressor::write(const RgbRows& rows)
{
    Impl& d = *impl_;
    if (d.rowPointers.size() < std::size_t(rows.height > 0 ? rows.height : 0)) d.rowPointers.resize(std::size_t(rows.height));
    d.trapped([&] { writeTrapped(d.cinfo, rows, d.rowPointers, d.scratch); });
}

std::span<const uint8_t> JpegCompressor::finish()
{
    Impl& d = *impl_;
    d.trapped([&] {
        jpeg_finish_compress(&d.cinfo);
        d.compressing = false;
    });
    return {d.bytes.data(), d.destination.used};
}

std::span<const uint8_t> JpegCompressor::compress(const RgbRows& rows, int quality)
{
    start(rows.width, rows.height, rows.order, quality);
    write(rows);
    return finish();
}

std::vector<uint8_t> JpegCompressor::compressToVector(const RgbRows& rows, int quality)
{
    compress(rows, quality);
    std::vector<uint8_t> out = std::move(impl_->bytes);
    out.resize(impl_->destination.used);
    impl_->bytes.clear();
    return out;
}

}  // namespace avi2orv
