#include "updater/DWCrashReporter.h"

#include "platform/core/RegularFile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <cxxabi.h>
#include <elf.h>
#include <elfutils/libdwfl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

// Whether `length` bytes from `offset` lie inside a file of `size` bytes; no sum can overflow.
bool fits(quint64 offset, quint64 length, qint64 size)
{
    return offset <= quint64(size) && length <= quint64(size) - offset;
}

// The functions of one ELF file by address, from its full symbol table (.symtab; the dynamic one
// holds only what the file exports, and our libraries export little).
class FunctionTable
{
public:
    // Takes the descriptor of the file, opened for reading.
    explicit FunctionTable(int fd)
    {
        if (!m_file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            return;
        }
        const qint64 size = m_file.size();
        const uchar* data = m_file.map(0, size);
        if (!data || size < qint64(sizeof(Elf64_Ehdr)))
            return;
        Elf64_Ehdr header;
        std::memcpy(&header, data, sizeof header);
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
            header.e_shentsize != sizeof(Elf64_Shdr) ||
            !fits(header.e_shoff, quint64(header.e_shnum) * sizeof(Elf64_Shdr), size))
            return;
        const auto section = [&](size_t index) {
            Elf64_Shdr shdr;
            std::memcpy(&shdr, data + header.e_shoff + index * sizeof(Elf64_Shdr), sizeof shdr);
            return shdr;
        };
        for (size_t i = 0; i < header.e_shnum; ++i) {
            const Elf64_Shdr symbols = section(i);
            if (symbols.sh_type != SHT_SYMTAB || symbols.sh_link >= header.e_shnum ||
                symbols.sh_entsize != sizeof(Elf64_Sym) || !fits(symbols.sh_offset, symbols.sh_size, size))
                continue;
            const Elf64_Shdr names = section(symbols.sh_link);
            if (!fits(names.sh_offset, names.sh_size, size))
                continue;
            for (size_t n = 0; n < symbols.sh_size / sizeof(Elf64_Sym); ++n) {
                Elf64_Sym symbol;
                std::memcpy(&symbol, data + symbols.sh_offset + n * sizeof(Elf64_Sym), sizeof symbol);
                if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_value == 0 ||
                    symbol.st_name >= names.sh_size)
                    continue;
                const char* name = reinterpret_cast<const char*>(data + names.sh_offset + symbol.st_name);
                const size_t length = strnlen(name, names.sh_size - symbol.st_name);
                m_functions.push_back(
                    {symbol.st_value, std::max<quint64>(symbol.st_size, 1), QByteArray(name, qsizetype(length))});
            }
        }
        std::sort(m_functions.begin(), m_functions.end(),
                  [](const Function& a, const Function& b) { return a.start < b.start; });
    }

    // The offset of the function of that name, or none.
    std::optional<quint64> startOf(const QByteArray& name) const
    {
        for (const Function& function : m_functions)
            if (function.name == name)
                return function.start;
        return std::nullopt;
    }

    // The name of the function that holds the offset (from the file's load address), or null.
    QByteArray functionAt(quint64 offset) const
    {
        auto it = std::upper_bound(m_functions.begin(), m_functions.end(), offset,
                                   [](quint64 value, const Function& f) { return value < f.start; });
        if (it == m_functions.begin())
            return QByteArray();
        --it;
        return offset < it->start + it->size ? it->name : QByteArray();
    }

private:
    struct Function
    {
        quint64 start;
        quint64 size;
        QByteArray name;
    };
    QFile m_file;
    std::vector<Function> m_functions;
};

// The source file and line of an offset in one ELF file, from the line tables the build keeps
// (elfutils' libdw reads them; the file's own or a separate debug file).
class LineTable
{
public:
    // Takes the descriptor of the file, opened for reading. A separate debug file is looked for
    // only by the file's build ID, in the system's debug folders: libdw's search by name would
    // open whatever the file's debug link names beside it, with a plain open.
    LineTable(const QString& path, int fd)
    {
        static const Dwfl_Callbacks callbacks{nullptr, dwfl_build_id_find_debuginfo, dwfl_offline_section_address,
                                              nullptr};
        m_session.reset(dwfl_begin(&callbacks));
        if (!m_session) {
            ::close(fd);
            return;
        }
        dwfl_report_begin(m_session.get());
        m_module = dwfl_report_elf(m_session.get(), "frame", QFile::encodeName(path).constData(), fd, 0, false);
        if (!m_module)
            ::close(fd);
        dwfl_report_end(m_session.get(), nullptr, nullptr);
        if (m_module)
            dwfl_module_info(m_module, nullptr, &m_start, nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    // "file:line" of the offset from the file's load address, or null.
    QString locationOf(quint64 offset) const
    {
        if (!m_module)
            return QString();
        Dwfl_Line* line = dwfl_module_getsrc(m_module, m_start + offset);
        int number = 0;
        const char* file = line ? dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr) : nullptr;
        if (!file || number <= 0)
            return QString();
        return QStringLiteral("%1:%2").arg(QFile::decodeName(file)).arg(number);
    }

private:
    struct End
    {
        void operator()(Dwfl* session) const { dwfl_end(session); }
    };
    std::unique_ptr<Dwfl, End> m_session;
    Dwfl_Module* m_module = nullptr;
    Dwarf_Addr m_start = 0;
};

// What is known of one file of the process that crashed; each table reads the file through a
// descriptor of its own.
struct ModuleTables
{
    ModuleTables(const QString& path, int fd) : functions(::dup(fd)), lines(path, fd) {}
    FunctionTable functions;
    LineTable lines;
};

// The largest file a frame may name that is read: the program's largest library is a few hundred
// megabytes.
constexpr qint64 kMaximumModuleBytes = qint64(2) << 30;

QString demangled(const QByteArray& name)
{
    int status = 0;
    const std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name.constData(), nullptr, nullptr, &status),
                                                       std::free);
    return status == 0 && plain ? QString::fromUtf8(plain.get()) : QString::fromUtf8(name);
}

} // namespace

QString DWCrashReporter::symbolizedBacktrace(const QString& log, const SymbolBounds& bounds, int* filesRead)
{
    // backtrace_symbols_fd() writes "file(symbol+0xoffset)[0xaddress]", or "file(+0xoffset)" for
    // a function the file does not export, which is most of ours.
    static const QRegularExpression frame(
        QStringLiteral(R"(^(\S[^(\n]*)\(([^()+\s]*)\+0x([0-9a-fA-F]+)\) ?\[0x[0-9a-fA-F]+\]$)"));
    QElapsedTimer clock;
    clock.start();
    // A report is data: the files its frames name may be anything (a pipe, which would block an
    // open for good; one file under many spellings, each read anew). Files are known by their
    // canonical path, read only when ordinary, and within the bounds.
    QHash<QString, QString> canonical;
    QHash<QString, std::shared_ptr<const ModuleTables>> tables;
    int read = 0;
    QStringList lines = log.split(u'\n');
    for (QString& line : lines) {
        if (clock.elapsed() >= bounds.time.count() || (bounds.stop && bounds.stop->load()))
            break;
        const QRegularExpressionMatch match = frame.match(line);
        if (!match.hasMatch())
            continue;
        const QString spelling = match.captured(1);
        auto known = canonical.find(spelling);
        if (known == canonical.end())
            known = canonical.insert(spelling, QFileInfo(spelling).canonicalFilePath());
        const QString file = known.value();
        if (file.isEmpty())
            continue;
        auto table = tables.find(file);
        if (table == tables.end()) {
            if (read >= bounds.files)
                continue;
            const int fd = dw::openRegularFile(file, kMaximumModuleBytes);
            if (fd >= 0)
                ++read;
            table = tables.insert(file, fd >= 0 ? std::make_shared<const ModuleTables>(file, fd) : nullptr);
        }
        if (!table.value())
            continue;
        const ModuleTables& module = *table.value();
        QByteArray function = match.captured(2).toUtf8();
        bool ok = false;
        quint64 offset = match.captured(3).toULongLong(&ok, 16);
        // A function the file exports is named with the offset into it, not into the file.
        if (ok && !function.isEmpty()) {
            const std::optional<quint64> start = module.functions.startOf(function);
            ok = start.has_value();
            offset += start.value_or(0);
        }
        // The offset is that of the return address: the call is the instruction before it.
        if (ok && offset > 0 && function.isEmpty())
            function = module.functions.functionAt(offset - 1);
        const QString location = ok && offset > 0 ? module.lines.locationOf(offset - 1) : QString();
        if (!location.isEmpty())
            line += QStringLiteral("  ") + location;
        if (!function.isEmpty())
            line += QStringLiteral("  ") + demangled(function);
    }
    if (filesRead)
        *filesRead = read;
    return lines.join(u'\n');
}
