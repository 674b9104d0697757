#include "base/LibraryLog.h"

#include <unistd.h>

#include <mutex>
#include <set>
#include <string>

namespace qv7 {

void LibraryLog(std::string_view line)
{
    std::string text = "qv7: ";
    text.append(line);
    text.push_back('\n');
    // One write per line: lines of two threads never mix.
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

void LibraryLogOnce(std::string_view line)
{
    // Bounded by the devices and causes a process meets, a few lines each.
    static std::mutex lock;
    static std::set<std::string, std::less<>> written;
    {
        std::lock_guard<std::mutex> g(lock);
        if (!written.emplace(line).second)
            return;
    }
    LibraryLog(line);
}

}  // namespace qv7
