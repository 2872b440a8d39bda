/*
 * Keeps each test's files in a folder of its own: a randomly named folder under the system's
 * temporary directory, with a "work" folder inside where programs run, removed with all its
 * contents when the Workspace is destroyed. Files are named in UTF-8 and read or written as bytes.
 * The free functions at the end each build one plan line for the fake generator, ended by a line
 * feed.
 */
#include "workspace.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace e2e {

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

Workspace::Workspace() {
    // create_directory reports whether it made the folder, so a name that
    // another run took is never shared.
    std::random_device random;
    do {
        root_ = fs::temp_directory_path() / ("seekmark-e2e-" + std::to_string(random()));
    } while (!fs::create_directory(root_));
    work_ = root_ / "work";
    fs::create_directory(work_);
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
Workspace::~Workspace() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void Workspace::write(const std::string& name, const std::string& content) const {
    std::ofstream out(path(name), std::ios::binary);
    out << content;
}

void Workspace::installFake(const std::string& file, const std::string& program,
                            const std::string& plan) const {
    // Overwriting lets a test install the fake again under the same file name.
    fs::copy_file(FAKE_GENERATOR_PROGRAM, path(file), fs::copy_options::overwrite_existing);
    write(program + ".plan", plan);
}

void Workspace::copyDictionary() const {
    // With no copy options copy_file throws when dictionary.txt already exists, so this is called
    // at most once per workspace.
    fs::copy_file(DICTIONARY_FILE, path("dictionary.txt"));
}

bool Workspace::exists(const std::string& name) const {
    return fs::exists(path(name));
}

std::string Workspace::read(const std::string& name) const {
    return readFile(path(name));
}

std::vector<std::string> Workspace::files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work_)) {
        // Copied byte by byte into std::string, the same UTF-8 form path() takes.
        const std::u8string name = entry.path().filename().u8string();
        names.emplace_back(name.begin(), name.end());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Each byte becomes two lowercase hex digits, high half first: "A" (0x41) gives "41", so
// writes("out", "A") is "out write 41"; no bytes leave the operand empty.
std::string writes(const std::string& file, const std::string& bytes) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += DIGITS[byte >> 4U];
        hex += DIGITS[byte & 15U];
    }
    return file + " write " + hex + "\n";
}

std::string removes(const std::string& file) {
    return file + " remove\n";
}

std::string exits(const std::string& file, int status) {
    return file + " exit " + std::to_string(status) + "\n";
}

std::string crashes(const std::string& file) {
    return file + " crash\n";
}

std::string sleeps(const std::string& file, int milliseconds) {
    return file + " sleep " + std::to_string(milliseconds) + "\n";
}

} // namespace e2e
