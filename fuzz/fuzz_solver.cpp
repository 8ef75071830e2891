// FindModels on a few small frames made from the input. The first nine bytes choose a model
// (poly, init, xorout, refin, refout), the CRC byte order, what the query gives (init, xorout,
// the bit orders tried) and whether one frame's CRC is spoiled; the rest is cut into frames at
// each 0xFF byte, each frame's data followed by its CRC under the model. The query names the
// model's polynomial, so one run sweeps one polynomial.
//
// Checked: every model listed gives every frame its CRC in the byte order listed (a frame typed
// twice counts once); when no CRC was spoiled, a model of the generating polynomial, bit orders
// and byte order is listed, and with init and xorout both given it is the generating model itself.

#include "crc_models.h"
#include "crc_solver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void Check(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

using Bytes = std::vector<std::uint8_t>;

Bytes WithCrc(const CrcModel& model, CrcByteOrder order, Bytes data)
{
    const std::uint16_t crc = ComputeModelCrc(model, data);
    const auto low = static_cast<std::uint8_t>(crc);
    const auto high = static_cast<std::uint8_t>(crc >> 8);
    data.push_back(order == CrcByteOrder::LowByteFirst ? low : high);
    data.push_back(order == CrcByteOrder::LowByteFirst ? high : low);
    return data;
}

bool Fits(const FoundModel& found, const Bytes& frame)
{
    const std::span<const std::uint8_t> data(frame.data(), frame.size() - 2);
    const std::uint16_t crc = ComputeModelCrc(found.Model, data);
    const std::uint8_t first = frame[frame.size() - 2];
    const std::uint8_t second = frame[frame.size() - 1];
    const auto sent = static_cast<std::uint16_t>(found.ByteOrder == CrcByteOrder::LowByteFirst ? first | second << 8
                                                                                                : first << 8 | second);
    return crc == sent;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t header = 9;
    if (size < header)
        return 0;
    const auto word = [&](std::size_t at) { return static_cast<std::uint16_t>(data[at] | data[at + 1] << 8); };
    const std::uint8_t flags = data[6];
    const CrcModel model{word(0), word(2), (flags & 1) != 0, (flags & 2) != 0, word(4)};
    const CrcByteOrder order = (flags & 4) ? CrcByteOrder::HighByteFirst : CrcByteOrder::LowByteFirst;
    const std::uint8_t query = data[7];
    const std::uint8_t spoil = data[8];

    ModelQuery request;
    request.Poly = model.Poly;
    if (query & 1)
        request.Init = model.Init;
    if (query & 2)
        request.XorOut = model.XorOut;
    const Reflection reflections[] = {Reflection::Any, Reflection::Both, Reflection::Yes, Reflection::No};
    request.Reflected = reflections[(query >> 2) & 3];
    const bool reflectionTried = request.Reflected == Reflection::Any ||
                                 (model.RefIn == model.RefOut &&
                                  (request.Reflected == Reflection::Both ||
                                   model.RefIn == (request.Reflected == Reflection::Yes)));

    std::vector<Bytes> frames;
    Bytes frame;
    for (std::size_t at = header; at <= size; ++at) {
        if (at == size || data[at] == 0xFF) {
            if (frame.size() >= 1 && frames.size() < 8)
                frames.push_back(WithCrc(model, order, frame));
            frame.clear();
            continue;
        }
        frame.push_back(data[at]);
    }
    const bool spoiled = spoil != 0 && !frames.empty();
    if (spoiled)
        frames[spoil % frames.size()].back() ^= static_cast<std::uint8_t>(spoil);
    request.Frames = frames;
    if (request.Frames.empty() || FindFrameShortage(request) != FrameShortage::None)
        return 0;

    const ModelSearchResult result = FindModels(request, nullptr, 1);
    for (const FoundModel& found : result.Models) {
        Check(found.Model.Poly == model.Poly, "a model of another polynomial than the one asked for");
        for (const Bytes& sent : frames)
            Check(Fits(found, sent), "a model listed that does not give a frame its CRC");
        if (request.Init)
            Check(found.Model.Init == *request.Init, "a model listed with another init than the one given");
        if (request.XorOut)
            Check(found.Model.XorOut == *request.XorOut, "a model listed with another xorout than the one given");
    }
    if (!spoiled && reflectionTried && result.Unlisted == 0) {
        const bool variantListed = std::any_of(result.Models.begin(), result.Models.end(), [&](const FoundModel& found) {
            return found.Model.RefIn == model.RefIn && found.Model.RefOut == model.RefOut && found.ByteOrder == order;
        });
        Check(variantListed, "the generating polynomial, bit orders and byte order not listed");
        if (request.Init && request.XorOut) {
            const bool itself = std::any_of(result.Models.begin(), result.Models.end(), [&](const FoundModel& found) {
                return found.Model.RefIn == model.RefIn && found.Model.RefOut == model.RefOut &&
                       found.ByteOrder == order && found.Model.Init == model.Init && found.Model.XorOut == model.XorOut;
            });
            Check(itself, "the generating model not listed though init and xorout were given");
        }
    }
    return 0;
}
