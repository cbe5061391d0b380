// quillmoor_bench_idle_floor: the least a program built like the windowless Quillmoor can take while idle on this
// machine. A QCoreApplication that links Qt Network and libcurl, sets libcurl up, listens on a local socket and
// waits in its event loop, with none of Quillmoor's own code. quillmoor_bench_idle prints its RSS beside the
// program's, so the part that is Quillmoor's own shows.

#include <QCoreApplication>
#include <QLocalServer>

#include <curl/curl.h>

int main(int argc, char* argv[]) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    QCoreApplication application(argc, argv);
    QLocalServer server;
    server.listen(QStringLiteral("quillmoor-bench-idle-floor-%1").arg(QCoreApplication::applicationPid()));
    const int status = QCoreApplication::exec();
    curl_global_cleanup();
    return status;
}
