#pragma once
// The JSON a console answer carries after its "ok "; a failure of the test when it is not "ok".
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace test {

inline nlohmann::json answerJson(const std::string& answer) {
    EXPECT_EQ(answer.rfind("ok", 0), 0u) << answer;
    return answer.size() > 3 ? nlohmann::json::parse(answer.substr(3)) : nlohmann::json();
}

}  // namespace test
