// The drawing calls of the settings' DrawValue, for programs built from the
// settings source alone: they never draw, so nothing is drawn.
#include "engine/framework/TextRenderer.h"

TextWriter::TextWriter(GraphicsRecorder& recorder, float viewWidth, float viewHeight)
    : m_Recorder(recorder), m_ViewWidth(viewWidth), m_ViewHeight(viewHeight)
{
}

void TextWriter::DrawString(const char*) {}

void TextWriter::DrawFormattedString(const char*, ...) {}
