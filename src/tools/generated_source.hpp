#pragma once

// What the build-time generators share: bytes as a C++ array, and the finished source written.
#include <fstream>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>

namespace tarion2::tools {

// Writes `const unsigned char name[] = {...};`, sixteen bytes a line.
inline void write_array(std::ostream& out, const std::string& name, std::span<const unsigned char> bytes) {
    out << "const unsigned char " << name << "[] = {";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
    }
    out << "\n};\n\n";
}

inline void write_file(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::binary);
    file << content;
    if (!file.flush()) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace tarion2::tools
