/*
 * Gives each test its own recording device and turns what it recorded into text lines, so the
 * calls the code under test made can be compared with lines built by the static helpers. SetUp
 * must run before anything draws, because code reaches the device only through g_device. The
 * helpers and lines() share one format, the method name then integer arguments joined by comma and
 * space, so equal calls give equal strings.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/RecordingDevice.h"

// Publishes a recording device as g_device and compares call sequences as compact lines:
// "SetRenderState(19, 2)" is the method with its integer arguments.
class RecordingTest : public ::testing::Test {
protected:
    // Plain alias of device_, null until SetUp; TearDown does not reset device_, so the device it
    // points to lives as long as the fixture.
    RecordingDevice* device = nullptr;

    void SetUp() override {
        device_ = std::make_unique<RecordingDevice>();
        device = device_.get();
        g_device = device;
    }
    void TearDown() override { g_device = nullptr; }

    // With no arguments the result is "Method()", the same form lines() gives for calls such as
    // BeginStateBlock.
    static std::string line(const std::string& method, std::initializer_list<std::uint32_t> args) {
        std::string s = method + "(";
        bool first = true;
        for (std::uint32_t a : args) {
            if (!first) s += ", ";
            s += std::to_string(a);
            first = false;
        }
        return s + ")";
    }
    static std::string rs(D3DRENDERSTATETYPE state, std::uint32_t value) {
        return line("SetRenderState", {state, value});
    }
    static std::string tss(std::uint32_t stage, D3DTEXTURESTAGESTATETYPE type, std::uint32_t value) {
        return line("SetTextureStageState", {stage, type, value});
    }
    static std::string samp(std::uint32_t stage, D3DSAMPLERSTATETYPE type, std::uint32_t value) {
        return line("SetSamplerState", {stage, type, value});
    }

    // The recorded calls from index `from` on, as lines.
    std::vector<std::string> lines(std::size_t from = 0) const {
        std::vector<std::string> out;
        const auto& calls = device->calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            std::string s = calls[i].method + "(";
            for (std::size_t a = 0; a < calls[i].args.size(); ++a) s += (a ? ", " : "") + std::to_string(calls[i].args[a]);
            out.push_back(s + ")");
        }
        return out;
    }
    // The lines between the first BeginStateBlock and the EndStateBlock after it.
    std::vector<std::string> recordedBlock() const {
        const std::vector<std::string> all = lines();
        std::vector<std::string> out;
        bool inside = false;
        for (const std::string& l : all) {
            if (l == "BeginStateBlock()") {
                inside = true;
            } else if (l.rfind("EndStateBlock(", 0) == 0) {
                if (inside) break;
            } else if (inside) {
                out.push_back(l);
            }
        }
        return out;
    }
    // Each recorded text followed by a newline; no texts give an empty string.
    std::string allTexts() const {
        std::string s;
        for (const std::string& t : device->texts()) s += t + "\n";
        return s;
    }

private:
    std::unique_ptr<RecordingDevice> device_;
};
