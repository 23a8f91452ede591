#pragma once

namespace dizerivuz {

// What kept a picture file from loading, as the load failure box explains it.
enum class TPictureProblem {
    Failed,      // nothing more is known
    Unreadable,  // the system gave an error reading it
    NoAccess,    // no permission to read it
    Folder,      // a folder, not a file
    Pipe,        // a FIFO or pipe, where only regular files are read
    Device,      // a character or block device
    Socket,      // a socket
    Empty,       // no bytes at all
    Changed,     // rewritten while it was read
    NotAPicture, // no signature of a kind this program reads
    CutShort,    // ends before its picture does
    Damaged,     // its data contradict its format
    Unsupported, // a variant of its format this program does not read
    TooLarge,    // more than the memory left can hold
    OutOfMemory, // memory ran out while it loaded
};

} // namespace dizerivuz
