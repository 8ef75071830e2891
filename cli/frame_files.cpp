#include "frame_files.h"

#include "capture_packets.h"
#include "command_line.h"
#include "hex_dumps.h"
#include "input_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t chunkBytes = 64 * 1024;

// Reads more of `descriptor` into `data` until it holds `wanted` bytes or the input ends; false at
// the end.
bool ReadUpTo(int descriptor, std::string& data, std::size_t wanted, const std::string& name)
{
    while (data.size() < wanted) {
        const std::size_t before = data.size();
        data.resize(std::min(wanted, before + chunkBytes));
        const std::size_t got = ReadSome(descriptor, data.data() + before, data.size() - before, name);
        data.resize(before + got);
        if (got == 0)
            return false;
    }
    return true;
}

void ReadToTheEnd(int descriptor, std::string& data, const std::string& name)
{
    // One byte over the limit tells a file of exactly the limit from a longer one.
    if (ReadUpTo(descriptor, data, maxFileBytes + 1, name) && data.size() > maxFileBytes)
        throw InputError(name + ": longer than " + SizeText(maxFileBytes) + ", the limit of a file");
}

// What the hex dumps and the hex frames can hold: printable ASCII, tabs and line ends.
bool IsText(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char character) {
        return (character >= 0x20 && character < 0x7F) || character == '\t' || character == '\n' || character == '\r';
    });
}

// The frame cut at each delimiter, which is dropped; empty pieces are dropped too.
std::vector<FileFrame> Split(const FileFrame& frame, const FileReading& reading)
{
    static constexpr std::uint8_t lineFeed[] = {'\n'};
    const std::span<const std::uint8_t> delimiter =
        reading.SplitAtLineEnds ? std::span<const std::uint8_t>(lineFeed) : std::span<const std::uint8_t>(reading.SplitAt);
    std::vector<std::vector<std::uint8_t>> pieces;
    auto at = frame.Bytes.begin();
    for (;;) {
        const auto end = std::search(at, frame.Bytes.end(), delimiter.begin(), delimiter.end());
        std::vector<std::uint8_t> piece(at, end);
        if (reading.SplitAtLineEnds && !piece.empty() && piece.back() == '\r')
            piece.pop_back();
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        if (end == frame.Bytes.end())
            break;
        at = end + static_cast<std::ptrdiff_t>(delimiter.size());
    }
    std::vector<FileFrame> frames;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        frames.push_back({std::move(pieces[i]), pieces.size() > 1 ? frame.Origin + ", piece " + std::to_string(i + 1) : frame.Origin});
    return frames;
}

std::vector<FileFrame> Split(const std::vector<FileFrame>& frames, const FileReading& reading)
{
    if (!reading.Splits())
        return frames;
    std::vector<FileFrame> pieces;
    for (const FileFrame& frame : frames) {
        std::vector<FileFrame> cut = Split(frame, reading);
        pieces.insert(pieces.end(), std::make_move_iterator(cut.begin()), std::make_move_iterator(cut.end()));
    }
    if (pieces.empty())
        throw InputError(frames.front().Origin + ": nothing is left between the bytes --split cuts at");
    return pieces;
}

// Binary, or the text form its first line opens.
FileForm FormOfText(std::string_view bytes, const std::vector<TextLine>& lines)
{
    if (!IsText(bytes) || lines.empty())
        return FileForm::Binary;
    return TextFormOpened(lines.front().Text).value_or(FileForm::Binary);
}

std::vector<FileFrame> ReadSource(int descriptor, std::string bytes, const std::string& name, const FileReading& reading)
{
    FileForm form = reading.Form;
    if (form == FileForm::Auto || form == FileForm::Capture) {
        ReadUpTo(descriptor, bytes, 4, name);
        if (form == FileForm::Capture || HasCaptureMagic(bytes))
            return Split(ReadCapture(descriptor, std::move(bytes), name, reading), reading);
    }
    if (reading.Filter || !reading.Packets.empty())
        throw InputError(name + " is no pcap or pcapng file, which --filter and --packets are for");
    ReadToTheEnd(descriptor, bytes, name);
    const std::vector<TextLine> lines = form == FileForm::Binary ? std::vector<TextLine>() : NonBlankLines(bytes);
    if (form == FileForm::Auto)
        form = FormOfText(bytes, lines);
    if (form == FileForm::Binary)
        return Split({{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), name}}, reading);
    return Split(ReadTextForm(form, lines, name), reading);
}

}  // namespace

std::vector<FileFrame> ReadFrameFile(const std::string& path, const FileReading& reading)
{
    const std::string name = "file " + Quoted(path);
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        throw InputError("cannot read " + name + ": " + std::strerror(errno));
    struct Closer {
        int Descriptor;
        ~Closer() { ::close(Descriptor); }
    } closer{descriptor};
    return ReadSource(descriptor, {}, name, reading);
}

std::vector<FileFrame> ReadFrameStream(int descriptor, std::string buffered, const FileReading& reading)
{
    return ReadSource(descriptor, std::move(buffered), "standard input", reading);
}
