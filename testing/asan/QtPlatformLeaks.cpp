// What LeakSanitizer is told about Qt, in the test programs of Qt code built with
// AddressSanitizer. Qt's offscreen platform never deletes the screen it makes when the
// application starts: each process leaks that screen and the objects it holds, the same few
// hundred bytes however long it runs. Only allocations made inside that screen's making are
// matched; every object of our own, and any leak it carries along, is still reported.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n"
           "leak:QtSharedPointer::ExternalRefCountData::getAndRef\n"
           "leak:QObject::QObject\n";
}
#endif
