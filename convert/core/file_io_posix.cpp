#include "convert/core/file_io.h"
#include "convert/core/temporary_name.h"

#include <cerrno>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/core/errors.h"

namespace velmora {

namespace {

std::string systemReason(int error)
{
    return std::generic_category().message(error);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }

    int get() const { return descriptor_; }
    bool valid() const { return descriptor_ >= 0; }
    int release() { return std::exchange(descriptor_, -1); }
    // Closes now so that a late failure (some file systems report a full disk only here) is seen.
    int close()
    {
        const int result = ::close(std::exchange(descriptor_, -1));
        return result == 0 ? 0 : errno;
    }

private:
    int descriptor_;
};

// A new file with a short name of its own in the destination's folder (a destination name near
// the file system's 255-byte limit leaves no room for a suffix), removed at destruction unless
// it was renamed into place. created() tells whether it could be made, error() why not.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& destination)
    {
        std::mt19937 random(std::random_device{}());
        for (;;) {
            path_ = destination.parent_path() / temporaryOutputName(random());
            // Mode 0666 under the umask: the permissions a newly created destination would get.
            const int descriptor = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (descriptor >= 0) {
                file_.emplace(descriptor);
                return;
            }
            if (errno != EEXIST) {
                error_ = errno;
                return;
            }
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (!file_)
            return;
        file_.reset();
        if (!renamed_)
            ::unlink(path_.c_str());
    }

    bool created() const { return file_.has_value(); }
    int error() const { return error_; }
    FileDescriptor& file() { return *file_; }

    // Returns 0 or the system's error number.
    int renameTo(const std::filesystem::path& destination)
    {
        if (::rename(path_.c_str(), destination.c_str()) != 0)
            return errno;
        renamed_ = true;
        return 0;
    }

private:
    std::filesystem::path path_;
    std::optional<FileDescriptor> file_;
    int error_ = 0;
    bool renamed_ = false;
};

int readAll(int descriptor, std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::read(descriptor, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return EIO;   // the file shrank while it was read
        bytes += count;
        size -= std::size_t(count);
    }
    return 0;
}

int writeAll(int descriptor, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t count = ::write(descriptor, bytes, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        bytes += count;
        size -= std::size_t(count);
    }
    return 0;
}

// Renaming over a file ignores its permission bits, so a read-only destination is refused here,
// as creating it over would be. A file without any write bit counts as read-only even for root,
// as the read-only attribute does on Windows. Returns the destination's status when it exists.
std::optional<struct stat> requireDestinationWritable(const std::filesystem::path& destination)
{
    struct stat status {};
    if (::stat(destination.c_str(), &status) != 0) {
        if (errno != ENOENT)
            throw ConversionError(errors::cannotCreate(destination, systemReason(errno)));
        return std::nullopt;
    }
    const bool readOnly = !S_ISDIR(status.st_mode) && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    if (readOnly)
        throw ConversionError(errors::cannotCreate(destination, systemReason(EACCES)));
    if (::faccessat(AT_FDCWD, destination.c_str(), W_OK, AT_EACCESS) != 0)
        throw ConversionError(errors::cannotCreate(destination, systemReason(errno)));
    return status;
}

// Where the folder takes no new file but the output may be written, it is overwritten in place:
// not atomic, but the only way the user's permissions allow.
void writeInPlace(const std::filesystem::path& destination, const std::uint8_t* bytes, std::size_t size)
{
    // Without waiting: a FIFO put in the output's place must not block the conversion.
    FileDescriptor file(::open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        throw ConversionError(errors::cannotCreate(destination, systemReason(errno)));
    struct stat status {};
    if (::fstat(file.get(), &status) != 0)
        throw ConversionError(errors::cannotCreate(destination, systemReason(errno)));
    if (!S_ISREG(status.st_mode))
        throw ConversionError(errors::cannotCreate(destination, errors::kNotRegularFile));
    if (const int error = writeAll(file.get(), bytes, size))
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
    if (::ftruncate(file.get(), off_t(size)) != 0)
        throw ConversionError(errors::cannotWrite(destination, systemReason(errno)));
    if (const int error = file.close())
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
}

bool folderRefusedNewFiles(int error)
{
    return error == EACCES || error == EPERM;
}

// Opens a source for reading and refuses anything but a regular file; status receives its details.
FileDescriptor openRegularFile(const std::filesystem::path& path, struct stat& status)
{
    // Without waiting: opening a FIFO for reading would otherwise block until a writer comes.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid())
        throw ConversionError(errors::cannotOpen(path, systemReason(errno)));
    if (::fstat(file.get(), &status) != 0)
        throw ConversionError(errors::cannotOpen(path, systemReason(errno)));
    if (S_ISDIR(status.st_mode))
        throw ConversionError(errors::cannotOpen(path, systemReason(EISDIR)));
    if (!S_ISREG(status.st_mode))
        throw ConversionError(errors::cannotOpen(path, errors::kNotRegularFile));
    return file;
}

} // namespace

SourceFile::SourceFile(const std::filesystem::path& path)
{
    struct stat status {};
    FileDescriptor file = openRegularFile(path, status);
    size_ = std::uint64_t(status.st_size);
    handle_ = file.release();
}

SourceFile::~SourceFile()
{
    ::close(int(handle_));
}

std::size_t SourceFile::readAt(std::uint64_t offset, std::uint8_t* into, std::size_t count) const noexcept
{
    std::size_t done = 0;
    while (done < count && offset + done < size_) {
        const ssize_t got = ::pread(int(handle_), into + done, count - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

ByteBlock readWholeFile(const std::filesystem::path& path, std::uint64_t maxBytes)
{
    struct stat status {};
    const FileDescriptor file = openRegularFile(path, status);
    if (std::uint64_t(status.st_size) > maxBytes)
        throw ConversionError(errors::kOutOfResources);
    ByteBlock contents{allocateLargeBuffer(std::size_t(status.st_size)), std::size_t(status.st_size)};
    if (const int error = readAll(file.get(), contents.data.get(), contents.size))
        throw ConversionError(errors::cannotRead(path, systemReason(error)));
    return contents;
}

void replaceFile(const std::filesystem::path& destination, const std::uint8_t* bytes, std::size_t size)
{
    const std::optional<struct stat> existing = requireDestinationWritable(destination);
    TemporaryFile temporary(destination);
    if (!temporary.created()) {
        if (existing && S_ISREG(existing->st_mode) && folderRefusedNewFiles(temporary.error())) {
            writeInPlace(destination, bytes, size);
            return;
        }
        throw ConversionError(errors::cannotCreate(destination, systemReason(temporary.error())));
    }
    // The replaced file's permission bits stay; where they cannot be set the umask's remain.
    if (existing && S_ISREG(existing->st_mode))
        (void)::fchmod(temporary.file().get(), existing->st_mode & 07777);
    if (const int error = writeAll(temporary.file().get(), bytes, size))
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
    if (const int error = temporary.file().close())
        throw ConversionError(errors::cannotWrite(destination, systemReason(error)));
    if (const int error = temporary.renameTo(destination))
        throw ConversionError(errors::cannotCreate(destination, systemReason(error)));
}

} // namespace velmora
