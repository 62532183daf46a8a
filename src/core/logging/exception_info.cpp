/*
 * Turns the exception being handled into type, message and stack, and lays these out as text for
 * the log. The type comes from the C++ runtime where libstdc++ offers it, the stack from the
 * frames recorded at the throw.
 */
#include "core/logging/exception_info.h"

#include "core/logging/throw_trace.h"

#include <cstdlib>
#include <exception>
#include <typeinfo>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif
#if defined(__linux__)
#include <execinfo.h>
#endif

namespace {

QString demangle(const char* name)
{
#if defined(__GLIBCXX__)
    int status = 0;
    char* plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that cannot be demangled is shown as it stands; free below accepts the null returned
    // then.
    QString result = QString::fromUtf8(status == 0 && plain ? plain : name);
    std::free(plain);
    return result;
#else
    return QString::fromUtf8(name);
#endif
}

// "binary(_ZN3FooC1Ev+0x12) [0x4011]" -> "binary(Foo::Foo()+0x12) [0x4011]"
QString readable_frame(const char* symbolised)
{
    QString frame = QString::fromUtf8(symbolised);
    const qsizetype open = frame.indexOf(QLatin1Char('('));
    const qsizetype plus = frame.indexOf(QLatin1Char('+'), open);
    // "app(_Z3foov+0x12)" has open 3 and plus 11, so seven characters are demangled. "app(+0x12)"
    // has no name between the two and is returned unchanged.
    if (open < 0 || plus < 0 || plus == open + 1)
        return frame;
    const QByteArray mangled = frame.mid(open + 1, plus - open - 1).toUtf8();
    return frame.left(open + 1) + demangle(mangled.constData()) + frame.mid(plus);
}

QStringList symbolise(const std::vector<void*>& frames)
{
    QStringList lines;
#if defined(__linux__)
    if (frames.empty())
        return lines;
    char** symbols = backtrace_symbols(frames.data(), static_cast<int>(frames.size()));
    if (!symbols)
        return lines;
    for (size_t i = 0; i < frames.size(); ++i)
        lines << readable_frame(symbols[i]);
    // The strings live in the same allocation as the array, so they are freed once, together, and
    // only after being copied.
    std::free(symbols);
#else
    Q_UNUSED(frames);
#endif
    return lines;
}

} // namespace

ExceptionInfo describe_current_exception()
{
    ExceptionInfo info;
    const std::exception_ptr current = std::current_exception();
    if (!current)
        return info;
#if defined(__GLIBCXX__)
    // This names types outside std::exception too: a thrown int gives "int".
    if (const std::type_info* type = abi::__cxa_current_exception_type())
        info.type = demangle(type->name());
#endif
    info.stack = symbolise(last_throw_frames());
    // Rethrowing is how what() is reached from an exception_ptr. Anything not derived from
    // std::exception ends in the empty handler and leaves the message empty.
    try {
        std::rethrow_exception(current);
    } catch (const std::exception& e) {
        info.message = QString::fromUtf8(e.what());
        if (info.type.isEmpty())
            info.type = demangle(typeid(e).name());
    } catch (...) {
    }
    if (info.type.isEmpty())
        info.type = QStringLiteral("unknown exception");
    return info;
}

QString format_exception_info(const ExceptionInfo& info)
{
    QString text = QStringLiteral("Traceback (most recent call first):\n");
    if (info.stack.isEmpty())
        text += QStringLiteral("  (no stack trace available)\n");
    for (const QString& frame : info.stack)
        text += QStringLiteral("  ") + frame + QLatin1Char('\n');
    text += info.type;
    if (!info.message.isEmpty())
        text += QStringLiteral(": ") + info.message;
    return text;
}
