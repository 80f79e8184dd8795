/*
 * Files are written and read whole in binary mode, so tests can compare the very bytes, line ends
 * included.
 */
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace ini_test {

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace ini_test
