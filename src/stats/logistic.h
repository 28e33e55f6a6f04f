#pragma once
// Logistic regression of class labels on one predictor, with an L2 penalty on the coefficients
// and free intercepts: the model scikit-learn's LogisticRegression() fits with its defaults
// (inverse penalty C = 1; a binary model for two classes, the multinomial softmax model for
// three or more). It is solved to its optimum by Newton's method, so its probabilities are those
// of that model's exact minimum, which scikit-learn's default solver approaches to within its
// tolerance.

#include <cstddef>
#include <span>
#include <vector>

namespace kalvora::stats {

struct LogisticFit {
  std::size_t n_classes = 0;
  // Binary: one coefficient and intercept, the log-odds of the second class against the first.
  // Multinomial: one of each per class.
  std::vector<double> coef;
  std::vector<double> intercept;

  // The probability of class k (0-based, in the order the classes were numbered) at x, computed
  // as predict_proba computes it: 1/(1 + exp(-z)) for two classes, a softmax shifted by its
  // largest term for more.
  double probability(double x, std::size_t k) const;
};

// Minimises  sum_i loss_i + ||coef||^2 / (2 C)  over the coefficients and intercepts, where
// loss_i is the negative log-likelihood of observation i: `x[i]` with class `classes[i]`
// (0-based, below `n_classes`). Throws std::invalid_argument for fewer than 2 classes, a class
// out of range or lengths that differ.
LogisticFit fit_logistic(std::span<const double> x, std::span<const std::size_t> classes,
                         std::size_t n_classes, double inverse_penalty = 1.0);

}  // namespace kalvora::stats
