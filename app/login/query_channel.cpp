#include "app/login/query_channel.h"

#include "app/login/local_data_module.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "platform/core/text.h"
#include "platform/sql/errors.h"

namespace login {

namespace {

// Bound to the local data module by name: the module is looked up (and made,
// with the folder of that moment) when a connection is needed.
class ModuleTransport : public sql::ClientTransport {
public:
    std::unique_ptr<sql::ClientConnection> connect() override {
        // After a report the current connection is its last hotel's, read in
        // process from that hotel's folder, as the report read it.
        if (!MyGlobals::InProcessFolder.empty())
            return sql::LocalTransport(std::make_shared<sql::QueryService>(sql::fixedFolder(MyGlobals::InProcessFolder)))
                .connect();
        return sql::LocalTransport(LocalDataModule::instance().service()).connect();
    }
    std::string serverName() const override { return {}; }
};

std::shared_ptr<sql::ClientTransport> makeTcpTransport(const sql::TcpSettings& s) {
    return std::make_shared<sql::TcpTransport>(s);
}

}  // namespace

sql::TcpSettings tcpSettingsFromGlobals() {
    if (MyGlobals::ServerPort < 0 || MyGlobals::ServerPort > 65535)
        throw sql::ConnectionError("Port " + std::to_string(MyGlobals::ServerPort) + " is not a valid port");
    sql::TcpSettings s;
    s.host = MyGlobals::ServerIP;
    s.port = static_cast<uint16_t>(MyGlobals::ServerPort);
    // A row that names no format gets the transport's usual one.
    s.streamFormat = core::trimmed(MyGlobals::TransportFormat).empty() ? "STANDARD" : MyGlobals::TransportFormat;
    s.connectTimeout = 60;
    s.requestTimeout = 30;
    s.maxRetries = 10;
    s.verifyTransfer = true;
    if (!MyGlobals::ProxyURL.empty()) s.params.push_back("KBMMWHTTPPOSTURL=" + MyGlobals::ProxyURL);
    s.secret = session::remoteSecret();
    s.secretHint = session::remoteSecretHint();
    return s;
}

QueryChannel::QueryChannel() : pool_(std::make_shared<ModuleTransport>()) {
    pool_.setMaxConnections(5);
    pool_.setCacheEnabled(true);
    pool_.setMaxCacheAge(600);
}

QueryChannel::~QueryChannel() = default;

void QueryChannel::configureTcp(sql::TcpSettings settings) {
    tcp_ = std::move(settings);
    if (onTcp_) pool_.setTransport(makeTcpTransport(tcp_));
}

void QueryChannel::useTcp() {
    if (onTcp_) return;
    pool_.setTransport(makeTcpTransport(tcp_));
    onTcp_ = true;
}

void QueryChannel::followCurrentConnection() {
    // A channel still in process reads nothing of the TCP settings: a login on
    // this computer needs neither the server's port nor its secret.
    if (!onTcp_ && MyGlobals::ConnectionType != kRemoteConnection) return;
    configureTcp(tcpSettingsFromGlobals());
    useTcp();
}

}  // namespace login
