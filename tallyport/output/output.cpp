#include "output.h"

#include <cstdio>

#include "errors.h"
#include "keyboard.h"
#include "keyboard_emulation.h"
#include "message_box.h"
#include "output_path.h"
#include "program_title.h"
#include "save_as_dialog.h"
#include "viewer.h"

namespace {

constexpr int kNameVariants = 10;  // names tried after the first one

// Longest finished record: a whole line's bytes plus CR and LF.
constexpr std::size_t kFinishedRecordCapacity = kLineCapacity + 2;

// Opens `file`: 1, `failure` when it cannot be opened, or
// errors::kNotDiskFile (closed again) when what opened is no file on a disk:
// a device or a pipe would take the records we acknowledge and keep none.
std::int32_t OpenOnDisk(FileHandle& file, const std::string& path, FileCreation creation, std::int32_t failure) {
  if (!file.Open(path, creation)) return failure;
  if (file.IsDiskFile()) return 1;
  file.Close();
  return errors::kNotDiskFile;
}

// Opens `file`, or creates it, at its end: 1 or as OpenOnDisk.
std::int32_t OpenAtEnd(FileHandle& file, const std::string& path, std::int32_t failure) {
  const std::int32_t opened = OpenOnDisk(file, path, FileCreation::OpenAlways, failure);
  if (opened != 1 || file.SeekToEnd()) return opened;
  file.Close();
  return failure;
}

// What the mark beside an Overwrite file says to whoever finds it.
constexpr char kUnfinishedMarkText[] =
    "A Tallyport collection into the file of this name has not completed. Until one does, the next\r\n"
    "collection in Overwrite mode adds its records to that file instead of replacing them.\r\n";

// Makes the mark, on the disk as a record is before its ACK: a power cut
// must not take it while the records it keeps stay.
bool MarkUnfinished(const std::string& mark) {
  constexpr std::size_t kLength = sizeof kUnfinishedMarkText - 1;
  FileHandle file;
  return file.Open(mark, FileCreation::CreateAlways) && file.Write(kUnfinishedMarkText, kLength) == kLength &&
         file.Flush();
}

// Cuts a path at its last backslash into folder (a drive root keeps its
// backslash) and name.
void SplitChosenPath(const std::string& path, std::string& directory, std::string& fileName) {
  const std::size_t last = path.rfind('\\');
  if (last == std::string::npos) {
    directory.clear();
    fileName = path;
    return;
  }
  fileName = path.substr(last + 1);
  directory = path.substr(0, last > 0 && path[last - 1] == ':' ? last + 1 : last);
}

}  // namespace

std::string OutputPath(const std::string& directory, const std::string& fileName) {
  return directory + "\\" + fileName;
}

std::string GeneratedFileName(const LocalTime& t, int variant) {
  const int last = t.minute % 10 + variant;
  const char month = "0123456789ABC"[t.month >= 1 && t.month <= 12 ? t.month : 0];
  char name[64];
  std::snprintf(name, sizeof name, "%d%c%02d%02d%d%c.TXT", t.year % 10, month, t.day, t.hour, t.minute / 10,
                last < 10 ? '0' + last : 'A' + (last - 10));
  return name;
}

std::int32_t OpenOutputFile(FileHandle& file, SaveMode saveMode, const std::string& directory, std::string& fileName) {
  switch (saveMode) {
    case SaveMode::KeyboardEmulation:
      return 1;
    case SaveMode::Overwrite: {
      const std::string path = OutputPath(directory, fileName);
      const std::string mark = path + kUnfinishedMarkSuffix;
      // The file holds records of a collection that did not complete: the
      // terminal has forgotten them, so this collection adds to them.
      if (FileExists(mark)) return OpenAtEnd(file, path, errors::kCreateFile);
      const std::int32_t opened = OpenOnDisk(file, path, FileCreation::CreateAlways, errors::kCreateFile);
      if (opened != 1) return opened;
      // Marked before the first record is acknowledged, cleared once the
      // collection completes (FinishOutput): a start after a crash sees it.
      if (MarkUnfinished(mark)) return 1;
      file.Close();
      return errors::kCreateFile;
    }
    case SaveMode::Append:
    case SaveMode::AutoAppend:
      return OpenAtEnd(file, OutputPath(directory, fileName), errors::kOpenFile);
    case SaveMode::AutoFileName: {
      const LocalTime now = localClock->Now();
      for (int variant = 0; variant <= kNameVariants; ++variant) {
        const std::string name = GeneratedFileName(now, variant);
        const std::int32_t opened =
            OpenOnDisk(file, OutputPath(directory, name), FileCreation::CreateNew, errors::kCreateFile);
        if (opened == errors::kCreateFile) continue;
        if (opened == 1) fileName = name;
        return opened;
      }
      return errors::kCreateFile;
    }
  }
  return errors::kCreateFile;
}

std::int32_t EmitRecord(RunOutput& output, const CollectorSettings& settings, const std::uint8_t* data,
                        std::size_t length, const std::atomic<bool>& typing) {
  if (length > kLineCapacity) return errors::kWriteFile;
  std::uint8_t record[kFinishedRecordCapacity];
  std::size_t n = 0;
  for (; n < length; ++n) record[n] = data[n];
  if (settings.addReturn) record[n++] = '\r';
  if (settings.addLineFeed) record[n++] = '\n';
  if (settings.saveMode == SaveMode::KeyboardEmulation) {
    // A stopping run (Abort puts its own window in front) has nothing to tell.
    if (!typing) return errors::kRecordNotTyped;
    // The keys go only where the user put them: a window that came to the
    // front since the first record (a dialog, a command window, the Run
    // box) would take them, Enter included, as its own input.
    const std::uintptr_t front = keyboard->ForegroundWindow();
    if (front == 0 || (output.typingTarget != 0 && front != output.typingTarget)) return errors::kFocusMoved;
    if (keyboard->ForegroundElevated()) return errors::kTypingRefused;
    output.typingTarget = front;
    const Typing typed = TypeRecord(record, n, settings.charDelay, typing);
    if (typed == Typing::Cut) return errors::kRecordCut;
    if (typed == Typing::NotBegun) return errors::kRecordNotTyped;
    return 1;
  }
  // Acknowledged means stored: the terminal may forget the record once it
  // has our ACK, so the record is on the disk before this returns.
  if (output.file.Write(record, n) != n || !output.file.Flush()) return errors::kWriteFile;
  return 1;
}

void FinishOutput(WindowHandle owner, const CollectorSettings& settings, const std::string& fileName,
                  std::int32_t records) {
  if (settings.saveMode == SaveMode::KeyboardEmulation) return;
  const std::string path = OutputPath(settings.directory, fileName);
  // Complete: the next Overwrite collection may replace the file.
  if (settings.saveMode == SaveMode::Overwrite) RemoveFile(path + kUnfinishedMarkSuffix);
  if (settings.viewData && !settings.keepOnline) {
    if (records > 0) {
      char text[96];
      std::snprintf(text, sizeof text, "Done : %d records received.\nView the received data ?", records);
      if (ShowMessageBox(owner, text, kProgramTitle, MessageButtons::YesNo, MessageIcon::Question) == kAnswerYes)
        viewer->Show(path);
    } else {
      ShowMessageBox(owner, "No data received !!", kProgramTitle, MessageButtons::Ok, MessageIcon::Information);
    }
  }
  if (records == 0) DeleteFileIfEmpty(path);
}

int ChooseOutputFile(WindowHandle owner, std::string& directory, std::string& fileName) {
  const std::string start = DirectoryExists(directory) ? directory : CurrentDirectory();
  SaveAsRequest request{owner, start, {}};
  if (start.find('\\') != std::string::npos && !fileName.empty())
    request.initialFile = start + (start.back() == '\\' ? "" : "\\") + fileName;
  std::string chosen;
  if (!saveAsDialog->Ask(request, chosen)) return 0;
  SplitChosenPath(chosen, directory, fileName);
  return 1;
}
