#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/Result.h"

namespace mumblo {

// The width in columns of the terminal open as `fd`; 0 when `fd` is no terminal or does not know
// its width.
int TerminalColumns(int fd);

// Whether `fd` is a terminal.
bool IsTerminal(int fd);

// Everything on the standard input, up to `limit` bytes. Fails with the system's reason, or with
// the kind TooLarge when more than `limit` bytes come. While it waits for input, `stop` is asked a
// few times a second; when it answers true the read fails with the kind Cancelled, so that a stop
// asked for by a signal is heard even though the signal does not interrupt the wait.
Result<std::string> ReadStandardInput(std::size_t limit, const std::function<bool()>& stop);

}  // namespace mumblo
