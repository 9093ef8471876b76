// What ThreadSanitizer is told about the libraries it cannot see into, in the test programs
// of Qt code built with it. Our own code stays checked in full.
//
// - Qt Core is not instrumented: its own memory accesses are invisible to ThreadSanitizer
//   already, and so are its locks (QMutex waits on a futex, not a pthread mutex). Only the
//   library functions it calls that ThreadSanitizer intercepts (malloc, free, memcpy,
//   memmove, memcmp) would still be seen, and without the locks around them they look like
//   races: Qt's posted-event list and meta-type registry, guarded by QMutex and
//   QReadWriteLock, between the thread that posts and the thread that delivers.
//   "called_from_lib" makes those calls as invisible as the rest of the library.
// - glibc serialises its time-zone state with a lock of its own, likewise invisible, so two
//   threads that convert to local time (Qt's QDateTime does) look like a race inside tzset.
// - Qt frees the functor of a connection that was ended once no emission uses it any more,
//   counting emissions in progress with atomics of Qt Core. The free (in deleteOrphaned) then
//   looks like a race with the functor's last call on the emitting thread.
// - PCL's file I/O library brings in OpenNI2, whose start-up code unlocks the mutexes it has
//   just made in a way ThreadSanitizer reports as an unlock of an unlocked mutex, in every
//   program that links the viewer's writers. We never call OpenNI2.
#if defined(__SANITIZE_THREAD__)
extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libQt5Core.so.5\n"
           "called_from_lib:libOpenNI2.so.0\n"
           "race:tzset_internal\n"
           "race:QObjectPrivate::ConnectionData::deleteOrphaned\n";
}
#endif

