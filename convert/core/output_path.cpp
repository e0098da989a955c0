/*
 * Works out where each source's output goes, or the first problem that stops the whole plan.
 * planOutputs parses the pattern once, then for each source gathers only the fields the pattern
 * uses, builds the name, checks it and places it in the output folder. Clashes are looked for
 * last, since they need every destination. numberedFreePath stands apart from the plan and looks
 * on disk for an unused numbered name.
 */
#include "convert/core/output_path.h"

#include <cctype>
#include <chrono>
#include <ctime>
#include <system_error>

#include "convert/core/batch_memory.h"

namespace velmora {

namespace {

// The char8_t string makes the path read the bytes as UTF-8. A plain char string would be read in
// the platform's narrow encoding, which on Windows need not be UTF-8.
std::filesystem::path fromUtf8(std::string_view text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// Pads with zeros to at least the given number of digits, not counting the sign: (7, 3) gives
// "007", (-7, 3) gives "-007", and (1234, 3) stays "1234".
std::string decimal(long long number, int digits)
{
    std::string text = std::to_string(number < 0 ? -number : number);
    if (int(text.size()) < digits)
        text.insert(0, std::size_t(digits) - text.size(), '0');
    return number < 0 ? "-" + text : text;
}

#ifdef _WIN32
// Names Windows keeps for devices, whatever extension follows them.
bool isDeviceName(const std::wstring& name)
{
    // Compares only what stands before the first dot, without trailing blanks and in capitals, so
    // "con .txt" is tested as "CON".
    std::wstring base = name.substr(0, name.find(L'.'));
    while (!base.empty() && base.back() == L' ')
        base.pop_back();
    for (wchar_t& c : base)
        if (c >= L'a' && c <= L'z')
            c = wchar_t(c - L'a' + L'A');
    static constexpr const wchar_t* kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL"};
    for (const wchar_t* device : kDevices)
        if (base == device)
            return true;
    // The length test limits this to a single digit from 1 to 9: COM1 is a device name here, COM10
    // is not.
    return base.size() == 4 && (base.starts_with(L"COM") || base.starts_with(L"LPT")) && base[3] >= L'1'
        && base[3] <= L'9';
}
#endif

} // namespace

// The string alternative holds the faulty part of the pattern: the unknown field with its braces,
// or everything from a '{' that is not closed. A pattern such as a{n:3}b becomes three pieces:
// text, a number of at least three digits, text.
std::variant<NamePattern, std::string> NamePattern::parse(std::string_view pattern)
{
    NamePattern parsed;
    std::string text;
    const auto keepText = [&] {
        if (!text.empty())
            parsed.pieces_.push_back({Field::Text, fromUtf8(text), 0});
        text.clear();
    };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Only '{' is special here, so a '}' outside a field is ordinary text.
        if (pattern[i] != '{') {
            text += pattern[i];
            continue;
        }
        const std::size_t close = pattern.find('}', i);
        if (close == std::string_view::npos)
            return std::string(pattern.substr(i));
        const std::string_view field = pattern.substr(i + 1, close - i - 1);
        Piece piece;
        if (field == "name")
            piece.field = Field::Name;
        else if (field == "ext")
            piece.field = Field::Ext;
        else if (field == "n")
            piece.field = Field::Number;
        else if (field.size() == 3 && field.starts_with("n:") && field[2] >= '1' && field[2] <= '9')
            piece = {Field::Number, {}, field[2] - '0'};
        else if (field == "w")
            piece.field = Field::Width;
        else if (field == "h")
            piece.field = Field::Height;
        else if (field == "date")
            piece.field = Field::Date;
        else
            return std::string(pattern.substr(i, close - i + 1));
        // The text collected so far stands before this field, so it has to be stored first to keep
        // the pieces in order.
        keepText();
        parsed.pieces_.push_back(std::move(piece));
        i = close;
    }
    keepText();
    return parsed;
}

// Lets planOutputs skip working out each output's size when the name does not show it.
bool NamePattern::usesOutputSize() const
{
    for (const Piece& piece : pieces_)
        if (piece.field == Field::Width || piece.field == Field::Height)
            return true;
    return false;
}

bool NamePattern::usesDate() const
{
    for (const Piece& piece : pieces_)
        if (piece.field == Field::Date)
            return true;
    return false;
}

// Pieces are joined with +=, which adds no folder separator as / would. The extension becomes
// ".jpg" when hasOtherPictureExtension says so; otherwise the source's own is kept as written.
std::filesystem::path NamePattern::fileName(const NameFields& fields) const
{
    const std::filesystem::path sourceName = fields.source.filename();
    const bool otherFormat = hasOtherPictureExtension(sourceName);
    std::filesystem::path name;
    for (const Piece& piece : pieces_) {
        switch (piece.field) {
        case Field::Text: name += piece.text.native(); break;
        case Field::Name: name += sourceName.stem().native(); break;
        case Field::Ext:
            if (otherFormat)
                name += ".jpg";
            else
                name += sourceName.extension().native();
            break;
        case Field::Number: name += decimal(fields.number, piece.digits); break;
        case Field::Width: name += std::to_string(fields.outputSize.width); break;
        case Field::Height: name += std::to_string(fields.outputSize.height); break;
        case Field::Date: name += fields.date; break;
        }
    }
    return name;
}

NameFault fileNameFault(const std::filesystem::path& name)
{
    const auto& text = name.native();
    // This comes first because the Windows checks below read the last character, which an empty
    // name does not have.
    if (text.empty())
        return NameFault::Empty;
    using Char = std::filesystem::path::value_type;
    if (text == std::filesystem::path::string_type(1, Char('.'))
        || text == std::filesystem::path::string_type(2, Char('.')))
        return NameFault::Refused;
#ifdef _WIN32
    for (const wchar_t c : text)
        if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos)
            return NameFault::Refused;
    // Explorer and most programs drop a trailing blank or dot, and the file is then out of reach.
    if (text.back() == L' ' || text.back() == L'.' || isDeviceName(text))
        return NameFault::Refused;
#else
    for (const char c : text)
        if (c == '/' || c == '\0')
            return NameFault::Refused;
#endif
    return NameFault::None;
}

// Gives the source's last modification day in local time as YYYYMMDD. Each failure handled here
// gives eight zeros instead, so a missing date does not stop the plan.
std::string fileDateText(const std::filesystem::path& source)
{
    std::error_code error;
    const auto written = std::filesystem::last_write_time(source, error);
    if (error)
        return "00000000";
    const auto onSystemClock = std::chrono::file_clock::to_sys(written);
    // The file clock may count in finer steps than the system clock, and to_time_t takes only the
    // latter's duration, hence the cast.
    const std::time_t seconds
        = std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(onSystemClock));
    std::tm local{};
#ifdef _WIN32
    // The C runtime keeps localtime's result per thread.
    const std::tm* converted = std::localtime(&seconds);
    if (!converted)
        return "00000000";
    local = *converted;
#else
    if (!localtime_r(&seconds, &local))
        return "00000000";
#endif
    char text[16] = {};
    if (std::strftime(text, sizeof text, "%Y%m%d", &local) != 8)
        return "00000000";
    return text;
}

// A plan carries either destinations or a problem: the list is moved in only after every name and
// the clash check have passed.
OutputPlan planOutputs(const std::filesystem::path& outputFolder, const std::vector<std::filesystem::path>& sources,
                       const OutputNaming& naming, const ConversionOptions& options)
{
    OutputPlan plan;
    auto parsed = NamePattern::parse(naming.pattern);
    if (const std::string* fault = std::get_if<std::string>(&parsed)) {
        plan.problem = NamingProblem{NamingProblem::Kind::BadPattern, 0, 0, {}, *fault};
        return plan;
    }
    const NamePattern& pattern = std::get<NamePattern>(parsed);
    std::vector<std::filesystem::path> destinations;
    destinations.reserve(sources.size());
    for (std::size_t i = 0; i < sources.size(); ++i) {
        // The counter follows the position in the list: with a start of 5, the third source gets
        // 7.
        NameFields fields{sources[i], naming.start + (long long)i, {}, {}};
        // A size that cannot be found falls back to a default ImageSize and does not end the plan.
        if (pattern.usesOutputSize())
            fields.outputSize = outputSizeOfFile(sources[i], options).value_or(ImageSize{});
        if (pattern.usesDate())
            fields.date = fileDateText(sources[i]);
        const std::filesystem::path name = pattern.fileName(fields);
        if (const NameFault fault = fileNameFault(name); fault != NameFault::None) {
            const auto kind = fault == NameFault::Empty ? NamingProblem::Kind::EmptyName : NamingProblem::Kind::RefusedName;
            plan.problem = NamingProblem{kind, i, i, name, {}};
            return plan;
        }
        destinations.push_back(inOutputFolder(outputFolder, name));
    }
    if (const auto clash = firstOutputClash(destinations)) {
        plan.problem = NamingProblem{NamingProblem::Kind::Clash, clash->first, clash->second,
                                     destinations[clash->second].filename(), {}};
        return plan;
    }
    plan.destinations = std::move(destinations);
    return plan;
}

// Tries a (2).jpg, then a (3).jpg and so on for a.jpg, and returns the first one not found. The
// unnumbered path itself is not tested.
std::filesystem::path numberedFreePath(const std::filesystem::path& destination)
{
    const std::filesystem::path folder = destination.parent_path();
    const std::filesystem::path stem = destination.stem();
    const std::filesystem::path extension = destination.extension();
    for (long long number = 2;; ++number) {
        std::filesystem::path candidate = folder / stem;
        candidate += " (" + std::to_string(number) + ")";
        candidate += extension.native();
        std::error_code error;
        // symlink_status looks at a link itself rather than its target, so a link that points
        // nowhere still counts as a taken name.
        if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
            return candidate;
    }
}

} // namespace velmora
