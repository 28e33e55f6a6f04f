#pragma once
// Freireich's 6-MP leukaemia trial as a survival table: group A treated (some remissions
// censored), group B placebo (every relapse observed).

#include "table/table.h"
#include "tables.h"

namespace kalvora::survival::testing {

inline Table freireich() {
  return table_of({"group", "duration", "event", "samples"},
                  {{text("A"), text("6,6,6,6,7,9,10,10,11,13,16,17,19,20,22,23,25,32,32,34,35"),
                    text("True,True,True,False,True,False,True,False,False,True,True,False,False,False,"
                         "True,True,False,False,False,False,False"),
                    text("")},
                   {text("B"), text("1,1,2,2,3,4,4,5,5,8,8,8,8,11,11,12,12,15,17,22,23"),
                    text("True,True,True,True,True,True,True,True,True,True,True,True,True,True,True,True,"
                         "True,True,True,True,True"),
                    text("")}});
}

}  // namespace kalvora::survival::testing
