#pragma once
// Errors of the box store. Every failure of the store is one of these; what()
// is the fixed message of the format where it has one.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kelt {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Opening a box failed on a frame whose checksum is right but whose content has
// no meaning (unknown key kind or value code, a value that runs past its frame,
// text that is not UTF-8, a record an adapter refuses). The file is left as it was.
class FormatError : public Error
{
public:
    FormatError(const std::string &message, std::string box, std::uint64_t frameOffset)
        : Error(message), m_box(std::move(box)), m_frameOffset(frameOffset)
    {
    }
    const std::string &box() const noexcept { return m_box; }
    // Where the frame that could not be read starts in the data file.
    std::uint64_t frameOffset() const noexcept { return m_frameOffset; }

private:
    std::string m_box;
    std::uint64_t m_frameOffset;
};

// Another process holds the box's lock file: the box is open there.
class LockedError : public Error
{
public:
    using Error::Error;
};

// The write itself reached the file, but the compaction that followed failed;
// the data file is still the old, complete one.
class CompactionError : public Error
{
public:
    using Error::Error;
};

} // namespace kelt
