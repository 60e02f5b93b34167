#pragma once
// The text of an INI file, as the port's settings operations read and update
// it: sections and keys matched without regard to ASCII case, blanks around
// keys and values ignored, other lines (comments, other sections) kept as
// they are. Reads LF or CR LF; writes CR LF.

#include <optional>
#include <string>
#include <vector>

class IniText {
 public:
  explicit IniText(const std::string& text = {});

  std::optional<std::string> Read(const std::string& section, const std::string& key) const;
  // Replaces the key's value where it stands, or adds the key at the end of
  // its section, or the section at the end of the text.
  void Write(const std::string& section, const std::string& key, const std::string& value);
  std::string Text() const;

 private:
  // Index of the section's header line, or lines_.size().
  std::size_t FindSection(const std::string& section) const;
  std::vector<std::string> lines_;
};

// Equal texts, ASCII letters compared without regard to case.
bool SameText(const std::string& a, const std::string& b);

// Whole-file helpers, by the paths of files.h; false when the file cannot be
// read or written.
bool ReadTextFile(const std::string& path, std::string& text);
bool WriteTextFile(const std::string& path, const std::string& text);
