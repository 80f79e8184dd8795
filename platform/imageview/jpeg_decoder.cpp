#include "platform/imageview/jpeg_decoder.h"

#include "platform/imageview/jpeg_error_trap.h"

namespace avi2orv {

namespace {

constexpr int kQuantizedColours = 236;

unsigned int scaleDenominator(JpegScale scale)
{
    switch (scale) {
    case JpegScale::jsHalf: return 2;
    case JpegScale::jsQuarter: return 4;
    case JpegScale::jsEighth: return 8;
    case JpegScale::jsFullSize: break;
    }
    return 1;
}

void applyOptions(jpeg_decompress_struct& cinfo, const JpegDecodeOptions& options)
{
    cinfo.scale_num = 1;
    cinfo.scale_denom = scaleDenominator(options.scale);
    if (options.grayscale)
        cinfo.out_color_space = JCS_GRAYSCALE;
    if (options.pixelFormat == JpegPixelFormat::jf8Bit || options.grayscale) {
        cinfo.quantize_colors = TRUE;
        cinfo.desired_number_of_colors = kQuantizedColours;
    }
    if (options.performance == JpegPerformance::jpBestSpeed) {
        cinfo.dct_method = JDCT_IFAST;
        cinfo.two_pass_quantize = FALSE;
        cinfo.dither_mode = JDITHER_ORDERED;
    }
    // Progressive display only changes what is shown while a file arrives; the
    // finished picture is the same, so buffered-image decoding is never used.
    cinfo.buffered_image = FALSE;
    cinfo.do_block_smoothing = TRUE;
}

QVector<QRgb> paletteOf(const jpeg_decompress_struct& cinfo)
{
    QVector<QRgb> palette(cinfo.actual_number_of_colors);
    const bool grey = cinfo.out_color_components == 1;
    for (int i = 0; i < cinfo.actual_number_of_colors; ++i) {
        const int r = cinfo.colormap[0][i];
        palette[i] = grey ? qRgb(r, r, r) : qRgb(r, cinfo.colormap[1][i], cinfo.colormap[2][i]);
    }
    return palette;
}

// Runs under the error trap; image is the caller's, so that nothing with a
// destructor is created here.
void decodeTrapped(jpeg_decompress_struct& cinfo, const uint8_t* data, std::size_t size,
                   const JpegDecodeOptions& options, QImage& image)
{
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&cinfo, TRUE);
    applyOptions(cinfo, options);
    jpeg_start_decompress(&cinfo);
    const bool indexed = cinfo.quantize_colors;
    image = QImage(int(cinfo.output_width), int(cinfo.output_height),
                   indexed ? QImage::Format_Indexed8 : QImage::Format_RGB888);
    if (image.isNull())
        ERREXIT(&cinfo, JERR_OUT_OF_MEMORY);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = image.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // The colour map of two-pass quantisation is final only after the last row.
    if (indexed)
        image.setColorTable(paletteOf(cinfo));
    jpeg_finish_decompress(&cinfo);
}

}  // namespace

QImage DecodeJpeg(const uint8_t* data, std::size_t size, const JpegDecodeOptions& options)
{
    QImage image;
    jpeg_decompress_struct cinfo{};
    JpegErrorTrap trap;
    cinfo.err = trap.install();
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return QImage();
    }
    jpeg_create_decompress(&cinfo);
    decodeTrapped(cinfo, data, size, options, image);
    jpeg_destroy_decompress(&cinfo);
    return image;
}

}  // namespace avi2orv
