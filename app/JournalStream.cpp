/*
 * Matches the device and inode named in a text against those of an open descriptor.
 */
#include "app/JournalStream.h"

#include <sys/stat.h>

#include <cstdio>
#include <string>

bool IsJournalStream(int fd, const char* journalStream) {
    if (journalStream == nullptr) {
        return false;
    }
    unsigned long long device = 0;
    unsigned long long inode = 0;
    int consumed = 0;
    // %n stores the count of characters read, so "8:123x" is refused at its "x".
    if (std::sscanf(journalStream, "%llu:%llu%n", &device, &inode, &consumed) != 2 || journalStream[consumed] != '\0') {
        return false;
    }
    struct stat status {};
    return ::fstat(fd, &status) == 0 && static_cast<unsigned long long>(status.st_dev) == device &&
           static_cast<unsigned long long>(status.st_ino) == inode;
}
