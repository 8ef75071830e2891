#include "capture_tasks.h"

#include "analysis_output.h"
#include "check_words.h"
#include "code_emit.h"
#include "model_output.h"
#include "progress_bar.h"

#include "hex_text.h"

#include <algorithm>

namespace {

int Calculate(const CommandLine& command, std::ostream& out)
{
    const AppliedCheck check = CheckToApply(command);
    const CrcByteOrder order = command.ByteOrder.value_or(check.UsualOrder);
    for (const auto& data : command.Query.Frames) {
        const std::uint16_t crc = check.Of(data);
        std::vector<std::uint8_t> frame(data.begin(), data.end());
        const auto crcBytes = CrcBytes(crc, order);
        frame.insert(frame.end(), crcBytes.begin(), crcBytes.end());
        out << check.Key << "=" << CatalogueHex(crc) << " frame=\"" << ByteList(frame) << "\"\n";
    }
    return 0;
}

int Verify(const CommandLine& command, std::ostream& out)
{
    const AppliedCheck check = CheckToApply(command);
    const CrcByteOrder usual = check.UsualOrder;
    bool all = true;
    const auto& frames = command.Query.Frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::span<const std::uint8_t> frame = frames[i];
        const std::size_t length = frame.size() - 2;
        const std::uint16_t crc = check.Of(frame.first(length));
        std::optional<CrcByteOrder> fits;
        for (const CrcByteOrder order : {usual, usual == CrcByteOrder::LowByteFirst ? CrcByteOrder::HighByteFirst
                                                                                    : CrcByteOrder::LowByteFirst})
            if (!fits && (!command.ByteOrder || *command.ByteOrder == order) &&
                CrcOfBytes(frame[length], frame[length + 1], order) == crc)
                fits = order;
        out << "frame " << i + 1 << ": ";
        if (fits) {
            out << "fits, " << check.Noun << " " << CatalogueHex(crc) << " " << ByteOrderText(*fits) << "\n";
        } else {
            all = false;
            out << "does not fit: the model gives " << CatalogueHex(crc) << ", written "
                << ByteList(CrcBytes(crc, command.ByteOrder.value_or(usual))) << "; the frame ends "
                << ByteList(frame.subspan(length)) << "\n";
        }
    }
    return all ? 0 : 1;
}

// The bytes all frames start with and end with, as counts.
std::pair<std::size_t, std::size_t> SharedEnds(const FrameList& frames)
{
    std::size_t shortest = frames.front().size();
    for (const auto& frame : frames)
        shortest = std::min(shortest, frame.size());
    std::size_t head = 0;
    while (head < shortest && std::all_of(frames.begin(), frames.end(), [&](const auto& f) { return f[head] == frames[0][head]; }))
        ++head;
    std::size_t tail = 0;
    while (tail < shortest && std::all_of(frames.begin(), frames.end(), [&](const auto& f) {
               return f[f.size() - 1 - tail] == frames[0][frames[0].size() - 1 - tail];
           }))
        ++tail;
    return {head, tail};
}

// What more frames would let the polynomials be told apart.
std::string FramesToDecide(const CommandLine& command, FrameShortage shortage)
{
    const ModelQuery& query = command.Query;
    std::vector<std::size_t> lengths;
    for (const auto& frame : query.Frames)
        if (std::find(lengths.begin(), lengths.end(), frame.size()) == lengths.end())
            lengths.push_back(frame.size());
    if (shortage == FrameShortage::OneFrame) {
        if (query.Init || query.XorOut)
            return "one frame fits every polynomial while " + std::string(query.Init ? "xorout" : "init") +
                   " is unknown and no catalogue set fits it: add a frame of any length, or give --init and --xorout";
        return "one frame fits every polynomial while init and xorout are unknown and no catalogue set fits it: add "
               "two frames, one of " + std::to_string(lengths[0]) +
               " bytes and one of another length, or give --init and --xorout";
    }
    return "two frames of different lengths fit every polynomial while init and xorout are unknown and no catalogue "
           "set fits them: add a frame of " + std::to_string(lengths[0]) + " or " + std::to_string(lengths[1]) +
           " bytes, or give --init or --xorout";
}

int Explain(const CommandLine& command, std::ostream& out)
{
    const FrameAnalysis analysis = AnalyseFrames(command.Query.Frames, command.Tolerate);
    if (command.Json) {
        out << AnalysisJson(analysis);
        return 0;
    }
    for (const std::string& line : AnalysisLines(analysis, false))
        out << line;
    return 0;
}

// --emit: the code of the first model listed that stands, its test checking the frames it fits
// through its layout; nothing when no model stands, which the messages after it then say.
std::string EmittedCode(const CommandLine& command, const CaptureResult& result, std::ostream& errors)
{
    const auto stands = [](const CaptureModel& model) { return model.Chance < chanceThreshold; };
    const auto first = std::find_if(result.Models.begin(), result.Models.end(), stands);
    if (first == result.Models.end())
        return {};
    if (const auto standing = std::count_if(result.Models.begin(), result.Models.end(), stands); standing > 1)
        errors << "crc16poly-cli: the code is for the first of the " << standing
               << " models found, as they are listed without --emit\n";
    const FoundModel& found = first->Found;
    CodeSubject subject{found.Model, found.Catalogue, found.Undecided, {}, first->Layout, found.ByteOrder};
    if (first->Layout.Fill != FieldFill::Outside || first->Layout.FirstBit) {
        errors << "crc16poly-cli: the code is the CRC alone: a frame check is not written for a CRC among the bytes "
                  "it covers, nor for frames given as bits\n";
        return EmitCode(*command.Emit, subject);
    }
    const auto& frames = command.Query.Frames;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (std::find(first->Misfits.begin(), first->Misfits.end(), i + 1) == first->Misfits.end())
            subject.Frames.push_back({{frames[i].begin(), frames[i].end()}, i + 1, command.Origins[i]});
    }
    return EmitCode(*command.Emit, subject);
}

int Find(CommandLine& command, std::ostream& out, std::ostream& errors)
{
    ModelQuery& query = command.Query;
    CaptureQuery capture;
    capture.Frames = std::move(query.Frames);  // lent to the search, not copied: a log may be large
    capture.FrameBits = command.FrameBits;
    capture.Reflected = query.Reflected;
    capture.Poly = query.Poly;
    capture.Init = query.Init;
    capture.XorOut = query.XorOut;
    capture.AllPolynomials = query.AllPolynomials;
    capture.Scan = command.Scan;
    capture.Tolerate = command.Tolerate;
    capture.Kinds = command.Kinds;

    SweepProgress progress;
    CaptureResult result;
    {
        const ProgressBar bar(progress);
        result = FindCaptureModels(capture, &progress);
    }
    query.Frames = std::move(capture.Frames);
    out << (command.Emit   ? EmittedCode(command, result, errors)
            : command.Json ? ModelJson(result, query.Frames, command.FrameBits)
                           : ModelLines(result, command.Scan, query.Frames, command.FrameBits))
        << std::flush;
    if (result.Unlisted > 0)
        errors << "crc16poly-cli: " << result.Unlisted << " more models fit and are not listed\n";
    if (result.AsChance > 0)
        errors << "crc16poly-cli: " << result.AsChance << " more fit as well as chance would: add frames\n";
    const bool stands = std::any_of(result.Models.begin(), result.Models.end(),
                                    [](const CaptureModel& model) { return model.Chance < chanceThreshold; });
    if (stands)
        return 0;
    if (result.Models.empty() && result.Shortage != FrameShortage::None) {
        errors << "crc16poly-cli: " << FramesToDecide(command, result.Shortage) << "\n";
        return 1;
    }
    if (command.Scan) {
        errors << "crc16poly-cli: no " << (command.Kinds == crcKindOnly ? "CRC-16 model" : "check of the kinds tried")
               << " in any layout tried fits the frames better than chance; what the frames show:\n";
        for (const std::string& line : AnalysisLines(AnalyseFrames(query.Frames, command.Tolerate), true))
            errors << "  " << line;
        return 1;
    }
    const bool crcOnly = command.Kinds == crcKindOnly;
    errors << (!result.Models.empty() ? "crc16poly-cli: every model listed fits no better than chance would"
               : crcOnly              ? "crc16poly-cli: no CRC-16 model gives every frame its CRC"
                                      : "crc16poly-cli: no check of the kinds tried gives every frame its check");
    const auto [head, tail] = SharedEnds(query.Frames);
    const auto bytes = [](std::size_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); };
    if (FindDistinctFrames(query.Frames).First.size() > 1 && (head > 0 || tail > 0))
        errors << " (the frames all " << (head > 0 ? "begin with the same " + bytes(head) : "")
               << (head > 0 && tail > 0 ? " and " : "") << (tail > 0 ? "end with the same " + bytes(tail) : "")
               << ": try --scan first, which leaves such bytes out)";
    else if (!result.Models.empty())
        errors << ": add frames";
    else if (command.Named)
        errors << " (" << command.Named->Name << " was the one set tried)";
    else if (crcOnly && (query.Reflected != Reflection::Any || !query.AllPolynomials))
        errors << " (--reflected=any and --all try more)";
    errors << "\n";
    return 1;
}

}  // namespace

int RunTask(CommandLine command, std::ostream& out, std::ostream& errors)
{
    if (command.Emit && command.Query.Frames.empty()) {
        CodeSubject subject;
        subject.Model = ModelToApply(command);
        subject.Catalogue = FindCatalogueModel(subject.Model);
        out << EmitCode(*command.Emit, subject);
        return 0;
    }
    switch (command.Job) {
    case Task::Calc:
        return Calculate(command, out);
    case Task::Verify:
        return Verify(command, out);
    case Task::Find:
        break;
    }
    return command.Explain ? Explain(command, out) : Find(command, out, errors);
}
