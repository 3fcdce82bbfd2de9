// The address half of the socket layer, written once for both systems:
// POSIX sockets and Windows Sockets share getaddrinfo, the sockaddr types
// and htons. Only os_socket_posix.cc and os_socket_win32.cc include it (it
// brings in the system's socket headers).
#ifndef TRAWLFEED_BASE_SYS_OS_SOCKET_ADDRESSES_H_
#define TRAWLFEED_BASE_SYS_OS_SOCKET_ADDRESSES_H_

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#endif

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/sys/os_socket.h"

namespace trawlfeed {
namespace socket_addresses {

#ifdef _WIN32
using Length = int;
#else
using Length = socklen_t;
#endif

// The address's bytes as the system's socket address, when they hold an
// IPv4 or IPv6 one; false otherwise.
inline bool ToNative(const SocketAddress& address, sockaddr_storage* target, Length* size) {
  if (address.bytes.size() > sizeof *target) return false;
  std::memset(target, 0, sizeof *target);
  std::memcpy(target, address.bytes.data(), address.bytes.size());
  const size_t wanted = target->ss_family == AF_INET    ? sizeof(sockaddr_in)
                        : target->ss_family == AF_INET6 ? sizeof(sockaddr_in6)
                                                        : 0;
  if (wanted == 0 || address.bytes.size() != wanted) return false;
  *size = static_cast<Length>(wanted);
  return true;
}

// SocketResolve (base/sys/os_socket.h): every stream address of `host`.
inline bool Resolve(const std::string& host, std::vector<SocketAddress>* found) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo* entries = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &entries) != 0) return false;
  for (addrinfo* entry = entries; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addr == nullptr) continue;
    found->push_back(
        {std::string(reinterpret_cast<const char*>(entry->ai_addr), entry->ai_addrlen)});
  }
  freeaddrinfo(entries);
  return true;
}

// SocketAddressSetPort (base/sys/os_socket.h).
inline bool SetPort(SocketAddress* address, int port) {
  sockaddr_storage native;
  Length size = 0;
  if (!ToNative(*address, &native, &size)) return false;
  const auto port_bytes = htons(static_cast<uint16_t>(port));
  if (native.ss_family == AF_INET) {
    reinterpret_cast<sockaddr_in*>(&native)->sin_port = port_bytes;
  } else {
    reinterpret_cast<sockaddr_in6*>(&native)->sin6_port = port_bytes;
  }
  address->bytes.assign(reinterpret_cast<const char*>(&native), static_cast<size_t>(size));
  return true;
}

}  // namespace socket_addresses
}  // namespace trawlfeed

#endif  // TRAWLFEED_BASE_SYS_OS_SOCKET_ADDRESSES_H_
