#pragma once

#include "engine/toolrunner.h"

#include <functional>

// Blocking runs of one tool for the tests; the program itself drives its tools through `ToolRun`'s
// signals.
namespace TestSupport {

using ChunkHandler = std::function<void(QByteArrayView chunk)>;

// Runs a tool to its end, handing every chunk of its merged output to `onChunk` as it arrives.
// False when the tool could not be started. `result`, when given, tells how it ended.
inline bool runPiped(const ToolCommand &command, ToolPriority priority, const ChunkHandler &onChunk,
                     ToolResult *result = nullptr)
{
    ToolRun run(command, priority);
    QObject::connect(&run, &ToolRun::chunkRead, [&onChunk](QByteArrayView chunk) {
        if (onChunk)
            onChunk(chunk);
    });
    const bool started = run.start();
    if (started)
        run.waitForFinished();
    if (result)
        *result = run.result();
    return started;
}

// Runs a picture feed and the encoder that reads its pipe side by side, as the batch runs them, to
// their ends; the encoder's output goes to `onChunk`. The pipe must exist. False when either
// could not be started.
inline bool runFedEncoder(const ToolCommand &feed, const ToolCommand &encoder, const ChunkHandler &onChunk,
                          ToolResult *feedResult = nullptr, ToolResult *encoderResult = nullptr)
{
    ToolRun writer(feed, ToolPriority::Idle);
    ToolRun reader(encoder, ToolPriority::Idle);
    QObject::connect(&reader, &ToolRun::chunkRead, [&onChunk](QByteArrayView chunk) {
        if (onChunk)
            onChunk(chunk);
    });
    const bool started = writer.start() && reader.start();
    reader.waitForFinished();
    // A reader that failed may have left the writer waiting on the pipe for ever: the writer's run
    // kills it as it goes.
    if (reader.result().succeeded())
        writer.waitForFinished();
    if (feedResult)
        *feedResult = writer.result();
    if (encoderResult)
        *encoderResult = reader.result();
    return started;
}

// Runs a tool to its end; its output is kept only for the result.
inline ToolResult runToEnd(const ToolCommand &command)
{
    ToolResult result;
    runPiped(command, ToolPriority::Normal, {}, &result);
    return result;
}

} // namespace TestSupport
