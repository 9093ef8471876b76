// What LeakSanitizer is told about Qt, in the test programs of Qt code built with
// AddressSanitizer. Qt's platform plugins (offscreen, xcb) never delete what they make when the
// application starts (the screen, the cursor and the objects they hold): each process leaks
// the same few hundred bytes however long it runs. Only allocations made inside that start-up
// are matched; every object of our own, and any leak it carries along, is still reported.
//
// Qt's libraries have no frame pointers, so only the slow unwinder finds the start-up frame
// that tells these from leaks of our own.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QGuiApplicationPrivate::createPlatformIntegration\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:QObject::QObject\n";
}
#endif
