#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// One read-only view of the bytes of a received RTU frame, or of its start: every length,
// field and register of a frame is read through it. What the bytes do not hold yet is empty,
// so that a reply shorter than a reader expects never leads it out of bounds.
class FrameView
{
public:
    explicit FrameView(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}
    // Any contiguous bytes (a QByteArray, a std::vector<uint8_t>), viewed where they lie.
    template <typename Bytes>
        requires requires(const Bytes &b) { b.data(); b.size(); }
    explicit FrameView(const Bytes &bytes)
        : m_bytes(reinterpret_cast<const std::uint8_t *>(bytes.data()), std::size_t(bytes.size()))
    {
    }

    std::size_t size() const { return m_bytes.size(); }
    std::optional<std::uint8_t> at(std::size_t i) const
    {
        return i < m_bytes.size() ? std::optional<std::uint8_t>(m_bytes[i]) : std::nullopt;
    }

    // The length of the frame these bytes begin, read from its head: for a read (functions 3
    // and 4) and the address read (0x25) the byte count in byte 2, whose data and CRC follow;
    // a write (6) is echoed in its 8 bytes; an exception (bit 7 of the function set) is 5.
    // Empty while the head is not all in, or for a function that no reply of the sensor has.
    std::optional<std::size_t> length() const;
    // Whether the head so far can begin a reply: its function is one that a reply has.
    bool mayBeReply() const;
    // Whether all of that frame is in.
    bool whole() const;
    // Whether the frame its head announces is whole and ends in its CRC.
    bool crcHolds() const;

    std::optional<std::uint8_t> station() const { return at(0); }
    // As sent: with bit 7 set for an exception.
    std::optional<std::uint8_t> function() const { return at(1); }
    bool isException() const;
    std::optional<std::uint8_t> exceptionCode() const;

    // A 16-bit field at byte `byte`, high-order byte first, as Modbus sends every field but
    // the CRC.
    std::optional<std::uint16_t> wordAt(std::size_t byte) const;
    // Register i of a read reply (3, 4, 0x25), among those its byte count holds: the data
    // begins at byte 3, after station, function and count. Empty for any other frame.
    std::optional<std::uint16_t> registerAt(std::size_t i) const;
    // Register i's place in a read reply, bytes 3 + 2i and 4 + 2i, whatever the frame's count
    // and function say: for a reader that takes as many registers as it asked for from
    // whatever came.
    std::optional<std::uint16_t> registerInPlace(std::size_t i) const { return wordAt(3 + 2 * i); }
    // The same with a byte the bytes lack read as 0.
    std::uint16_t registerInPlaceOrZeros(std::size_t i) const
    {
        return static_cast<std::uint16_t>(at(3 + 2 * i).value_or(0) << 8 | at(4 + 2 * i).value_or(0));
    }

    std::span<const std::uint8_t> bytes() const { return m_bytes; }

private:
    std::span<const std::uint8_t> m_bytes;
};
