// Qt's offscreen platform keeps its screen objects until the process ends; LeakSanitizer
// would count them, and the listing of the test cases (which builds the application)
// would fail under AddressSanitizer.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libqoffscreen.so\n"
           "leak:QScreen::QScreen\n"
           "leak:QPlatformScreen::QPlatformScreen\n"
           "leak:QWindowSystemInterface::handleScreenAdded\n";
}
#endif
