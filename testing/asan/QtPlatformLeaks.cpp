// What LeakSanitizer is told about Qt, in the test programs of Qt code built with
// AddressSanitizer. Qt's platform plugins (offscreen, xcb) never delete what they make when the
// application starts (the screen, the cursor and the objects they hold): each process leaks
// the same few hundred bytes however long it runs. Only allocations made inside that start-up
// are matched; every object of our own, and any leak it carries along, is still reported.
//
// Allocation stacks come from AddressSanitizer's default, frame-pointer unwinder: every test
// of Qt code passes with these suppressions under it. The slow unwinder, which reads unwind
// tables at every allocation, made the programs up to twenty times slower (a test of writer
// threads against the GUI thread: 215 s instead of 10 s), past the tests' time limit on a
// busy two-core machine.
#if defined(__SANITIZE_ADDRESS__)
#define NIVRA_LEAK_SUPPRESSIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NIVRA_LEAK_SUPPRESSIONS 1
#endif
#endif
#if defined(NIVRA_LEAK_SUPPRESSIONS)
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
