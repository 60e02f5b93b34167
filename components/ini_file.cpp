/*
 * Reads and updates INI text held as a list of lines, so that untouched lines keep their place and
 * wording. The constructor splits the text, Read and Write find their section through FindSection,
 * and Text joins the lines again. The whole-file helpers work apart from the class.
 */
#include "ini_file.h"

#include "files.h"

#include <fstream>
#include <sstream>

namespace {

std::string Trim(const std::string& s) {
  const auto begin = s.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  const auto end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

// "[Name]" gives Name; anything else is not a header.
std::optional<std::string> HeaderName(const std::string& line) {
  const std::string t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return Trim(t.substr(1, t.size() - 2));
}

bool IsComment(const std::string& line) {
  const std::string t = Trim(line);
  return t.empty() || t[0] == ';' || t[0] == '#';
}

}  // namespace

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only A to Z are folded, whatever the C locale; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

IniText::IniText(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no line end; a text that ends in a line end gets no extra empty
  // line.
  if (!line.empty()) lines_.push_back(line);
}

std::size_t IniText::FindSection(const std::string& section) const {
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const auto name = HeaderName(lines_[i]);
    if (name && SameText(*name, section)) return i;
  }
  return lines_.size();
}

std::optional<std::string> IniText::Read(const std::string& section, const std::string& key) const {
  // For a missing section FindSection gives lines_.size(), so the loop starts past the end and
  // nothing is found. Of two sections with the same name only the first is searched.
  for (std::size_t i = FindSection(section) + 1; i < lines_.size(); ++i) {
    if (HeaderName(lines_[i])) break;
    if (IsComment(lines_[i])) continue;
    // The first '=' parts key and value, so "a=b=c" gives the key "a" the value "b=c".
    const auto eq = lines_[i].find('=');
    if (eq != std::string::npos && SameText(Trim(lines_[i].substr(0, eq)), key))
      return Trim(lines_[i].substr(eq + 1));
  }
  return std::nullopt;
}

void IniText::Write(const std::string& section, const std::string& key, const std::string& value) {
  const std::string entry = key + "=" + value;
  std::size_t i = FindSection(section);
  if (i == lines_.size()) {
    lines_.push_back("[" + section + "]");
    lines_.push_back(entry);
    return;
  }
  std::size_t end = i + 1;
  for (; end < lines_.size() && !HeaderName(lines_[end]); ++end) {
    if (IsComment(lines_[end])) continue;
    const auto eq = lines_[end].find('=');
    if (eq != std::string::npos && SameText(Trim(lines_[end].substr(0, eq)), key)) {
      lines_[end] = entry;
      return;
    }
  }
  // After the section's last entry, before blank lines that part it from the next.
  while (end > i + 1 && Trim(lines_[end - 1]).empty()) --end;
  // With the lines "[A]", "x=1", "" and "[B]", end stops at 3, steps back over the blank line to
  // 2, and the entry lands right after "x=1".
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(end), entry);
}

std::string IniText::Text() const {
  std::string text;
  for (const auto& line : lines_) text += line + "\r\n";
  return text;
}

bool ReadTextFile(const std::string& path, std::string& text) {
  std::ifstream in(NativePath(path), std::ios::binary);
  if (!in) return false;
  std::ostringstream content;
  // An empty file sets the fail bit of content, not of in, so it is read as an empty text and not
  // as an error.
  content << in.rdbuf();
  if (in.bad()) return false;
  text = content.str();
  return true;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << text;
  // Closing writes out what is still buffered, so it must come before the check for an error.
  out.close();
  return !out.fail();
}
