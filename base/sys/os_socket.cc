// The socket layer's start and the address lookup, the same on every
// system; the system calls are in os_socket_posix.cc and os_socket_win32.cc.
#include "base/sys/os_socket.h"

#include <string>
#include <utility>
#include <vector>

namespace trawlfeed {

bool SocketSystemStart() {
  // Started by the first connection of the process, never per connection.
  static const bool started = SocketSystemStartOnce();
  return started;
}

bool SocketLookup(const std::string& host, int port, std::vector<SocketAddress>* addresses) {
  addresses->clear();
  std::vector<SocketAddress> found;
  if (!SocketResolve(host, &found)) return false;
  for (SocketAddress& address : found) {
    if (SocketAddressSetPort(&address, port)) addresses->push_back(std::move(address));
  }
  return !addresses->empty();
}

}  // namespace trawlfeed
