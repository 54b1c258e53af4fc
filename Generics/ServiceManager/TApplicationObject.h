#pragma once
// The application object that CreateService and DeleteService keep responsive while the
// service-control tool runs. On a worker thread ProcessMessages does nothing; Terminated is only
// read, from the thread that runs the tool.

class TApplicationObject {
public:
    virtual ~TApplicationObject() = default;
    // Handles the calling thread's pending window messages.
    virtual void ProcessMessages() = 0;
    // True once the application is shutting down: waiting for the tool stops.
    virtual bool Terminated() const = 0;
};
