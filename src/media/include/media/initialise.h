#pragma once

namespace velmora::media {

// Sets up the process the way the engine runs best; called by main() before any thread starts
// (the program's, each engine test's and benchmark's), since it changes the C library's allocator
// for the whole process, which no library should do behind its program's back. Without it the
// engine works the same, only slower: decoded frames and pictures are megabytes each, and memory
// the process has never touched costs a page fault per 4 KiB (about 4.5 ms per MB on these
// machines). So freed frame memory stays with the process for the next frames (the cache's
// budget bounds how much that is), and all threads share one heap: glibc gives each decoder
// thread a heap of its own and unmaps it once all of it is free, whatever the trim threshold, so
// every new reader's decoders would touch fresh memory again. Calling it again changes nothing.
void initialise();

} // namespace velmora::media
