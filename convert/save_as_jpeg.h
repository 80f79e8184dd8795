#pragma once

#include <string>

namespace avi2orv {

class ImageView;

// Writes the view's picture as a baseline JPEG file at the view's
// JPEGCompressionQuality, replacing any file of that name. Throws ConvertError
// when the view holds no picture (no file is touched), FileCreateError,
// JpegError (the file then stays, empty) and OsError for a short write.
void SaveAsJPEG(const ImageView& view, const std::string& path);

}  // namespace avi2orv
