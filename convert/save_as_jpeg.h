#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace avi2orv {

class FrameWriter;
class ImageView;

// Writes the view's picture as a baseline JPEG file at the view's
// JPEGCompressionQuality, replacing any file of that name in one step (see
// still_file.h). Throws ConvertError when the view holds no picture,
// FileCreateError with the system's reason, and JpegError; after any of them
// the file under that name is as it was.
void SaveAsJPEG(const ImageView& view, const std::string& path);

// The same, with the compression and the file left to a writer's threads: the
// view's picture is taken now (ConvertError when it holds none), everything
// else fails later, through the writer. Returns the writer's ticket.
uint64_t SaveAsJPEG(const ImageView& view, const std::string& path, FrameWriter& writer);

// A 24-bit picture, either order of triples, compressed as SaveAsJPEG does.
std::vector<uint8_t> CompressPicture(const QImage& picture, int quality);

}  // namespace avi2orv
