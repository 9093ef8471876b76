// A pipe used as a level signal: readable while its owner has something to hand out.
// Writers add a byte only when none waits, and the owner takes it back when it runs out,
// so at most one byte ever waits and the blocking write end never blocks. Waiters poll
// the read end (or their own duplicate of it) and never read from it.
#pragma once

class SignalPipe {
public:
    SignalPipe() = default;
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // Makes the pipe with a non-blocking read end. On failure nothing stays open, errno
    // tells why and false is returned.
    bool Create();
    bool IsOpen() const { return readEnd >= 0 && writeEnd >= 0; }

    int ReadEnd() const { return readEnd; }
    int WriteEnd() const { return writeEnd; }

    // Leaves one byte waiting. Failures are dropped and errno is kept as it was: the
    // signal is advisory and the owner's state has already changed.
    void Raise();
    // Takes the waiting byte back, if any; errno is kept as it was.
    void Lower();
    // True when a byte waits (a poll without waiting).
    bool IsRaised() const;

private:
    void CloseEnds();

    int readEnd = -1;
    int writeEnd = -1;
};
