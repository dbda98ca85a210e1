// GPU timers: pairs of timestamp queries that scopes write into their command
// lists, resolved once per frame into a read-back buffer. Timer 0 is the frame
// timer: it spans the GPU work between two consecutive resolves, and a timer
// counts only when both its timestamps fall inside that span.
#pragma once

#include <d3d12.h>

#include <cstdint>

class CommandRecorder;

namespace GpuTimeStamps {

void Initialize(uint32_t maxTimers);
void Shutdown();

// Timer indices are handed out without limit; those past the heap's capacity
// write no query and measure 0.
uint32_t AllocateTimer();
// Takes back every timer handed out: the next one is timer 1 again. For the
// owner of all timers when it lets go of them.
void FreeTimers();

void WriteStart(CommandRecorder& recorder, uint32_t timer);
void WriteStop(CommandRecorder& recorder, uint32_t timer);

// Waits for the last resolve and maps its results.
void ReadResults();
// Unmaps, stops the frame timer, resolves what this frame wrote and starts
// the frame timer of the next frame.
void ResolveAndRestart();

// Seconds between the timer's two timestamps of the last read-back; 0 unless
// both were written on the direct queue in the frame the read-back covers and
// lie inside that frame's range.
float GetDuration(uint32_t timer);

// Query 2i starts timer i, query 2i + 1 stops it; null before Initialize.
ID3D12QueryHeap* GetQueryHeap();

} // namespace GpuTimeStamps
