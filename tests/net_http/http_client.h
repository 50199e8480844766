// Test side of the rooms client: a TCPInterface with an HTTPConnection2, pumped as the network thread does.
#pragma once

#include <string>
#include <vector>

#include "net_wait.h"
#include "net/http_connection2.h"
#include "net/tcp_interface.h"

namespace net_test {

struct HttpAnswer {
  std::string sent, host, response, body;
  int content_offset = -1;
};

class HttpClient {
 public:
  HttpClient() {
    tcp_.Start(0, 0, 1);
    tcp_.AttachPlugin(&http_);
  }
  RakNet::HTTPConnection2& http() { return http_; }

  // One pass of the network thread: notices and packets taken and dropped, then answers collected.
  void pump() {
    tcp_.HasCompletedConnectionAttempt();
    while (RakNet::Packet* p = tcp_.Receive()) tcp_.DeallocatePacket(p);
    tcp_.HasFailedConnectionAttempt();
    tcp_.HasLostConnection();
    RakNet::RakString sent, host, response;
    RakNet::SystemAddress from;
    int offset = -1;
    while (http_.GetResponse(sent, host, response, from, offset)) {
      HttpAnswer a{sent.C_String(), host.C_String(), response.C_String(), "", offset};
      if (offset >= 0 && static_cast<size_t>(offset) <= a.response.size()) a.body = a.response.substr(offset);
      answers.push_back(a);
    }
  }
  // Pumps until every queued request has been answered or dropped.
  bool settle() {
    return wait_until([&] {
      pump();
      return !http_.IsBusy();
    });
  }

  std::vector<HttpAnswer> answers;

 private:
  RakNet::TCPInterface tcp_;
  RakNet::HTTPConnection2 http_;
};

}  // namespace net_test
