#include "stats/logistic.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <Eigen/Dense>

namespace kalvora::stats {

namespace {

using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double epsilon = std::numeric_limits<double>::epsilon();

// log(1 + exp(z)) without overflow.
double log1p_exp(double z) { return z > 0 ? z + std::log1p(std::exp(-z)) : std::log1p(std::exp(z)); }

double expit(double z) { return 1.0 / (1.0 + std::exp(-z)); }

// Parameters (coefficient, intercept): the log-odds of class 1 are coefficient * x + intercept.
// Of fixed size, so that fitting one feature allocates nothing.
struct BinaryModel {
  using Vector = Eigen::Vector2d;
  using Matrix = Eigen::Matrix2d;
  std::span<const double> x;
  std::span<const std::size_t> classes;
  double penalty;  // 1 / C

  std::size_t size() const { return 2; }
  double value(const Vector& theta) const {
    double sum = 0.5 * penalty * theta[0] * theta[0];
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double z = theta[0] * x[i] + theta[1];
      sum += log1p_exp(z) - (classes[i] == 1 ? z : 0.0);
    }
    return sum;
  }
  void derivatives(const Vector& theta, Vector& gradient, Matrix& hessian) const {
    gradient.setZero();
    hessian.setZero();
    for (std::size_t i = 0; i < x.size(); ++i) {
      const double p = expit(theta[0] * x[i] + theta[1]);
      const double residual = p - (classes[i] == 1 ? 1.0 : 0.0);
      const double weight = p * (1.0 - p);
      gradient[0] += residual * x[i];
      gradient[1] += residual;
      hessian(0, 0) += weight * x[i] * x[i];
      hessian(0, 1) += weight * x[i];
      hessian(1, 1) += weight;
    }
    gradient[0] += penalty * theta[0];
    hessian(0, 0) += penalty;
    hessian(1, 0) = hessian(0, 1);
  }
};

// Parameters: the K coefficients, then the intercepts of classes 1..K-1. The softmax does not
// change when every intercept moves by the same amount, so class 0's stays at 0 and the
// optimum is unique.
struct MultinomialModel {
  using Vector = VectorXd;
  using Matrix = MatrixXd;
  std::span<const double> x;
  std::span<const std::size_t> classes;
  std::size_t k;
  double penalty;

  std::size_t size() const { return 2 * k - 1; }
  double intercept(const VectorXd& theta, std::size_t c) const { return c == 0 ? 0.0 : theta[k + c - 1]; }
  // The class scores of observation i into `z`; returns their log-sum-exp.
  double scores(const VectorXd& theta, std::size_t i, VectorXd& z) const {
    for (std::size_t c = 0; c < k; ++c) z[c] = theta[c] * x[i] + intercept(theta, c);
    const double top = z.maxCoeff();
    return top + std::log((z.array() - top).exp().sum());
  }
  double value(const VectorXd& theta) const {
    VectorXd z(k);
    double sum = 0.5 * penalty * theta.head(k).squaredNorm();
    for (std::size_t i = 0; i < x.size(); ++i) sum += scores(theta, i, z) - z[classes[i]];
    return sum;
  }
  void derivatives(const VectorXd& theta, VectorXd& gradient, MatrixXd& hessian) const {
    gradient.setZero();
    hessian.setZero();
    VectorXd z(k);
    const auto b = [&](std::size_t c) { return k + c - 1; };  // index of intercept c >= 1
    for (std::size_t i = 0; i < x.size(); ++i) {
      const VectorXd p = (z.array() - scores(theta, i, z)).exp().matrix();
      for (std::size_t c = 0; c < k; ++c) {
        const double residual = p[c] - (classes[i] == c ? 1.0 : 0.0);
        gradient[c] += residual * x[i];
        if (c > 0) gradient[b(c)] += residual;
        for (std::size_t d = 0; d < k; ++d) {
          const double weight = p[c] * ((c == d ? 1.0 : 0.0) - p[d]);
          hessian(c, d) += weight * x[i] * x[i];
          if (d > 0) hessian(c, b(d)) += weight * x[i];
          if (c > 0 && d > 0) hessian(b(c), b(d)) += weight;
        }
      }
    }
    for (std::size_t c = 0; c < k; ++c) {
      gradient[c] += penalty * theta[c];
      hessian(c, c) += penalty;
    }
    hessian.bottomLeftCorner(k - 1, k) = hessian.topRightCorner(k, k - 1).transpose();
  }
};

// Damped Newton from zero. The objective is strictly convex; a step is taken whole when it
// lowers the objective enough or leaves it unchanged within rounding (near the optimum the
// objective no longer resolves the progress the gradient still shows), halved otherwise.
template <class Model>
typename Model::Vector newton_minimum(const Model& model, double gradient_tolerance) {
  using Vector = typename Model::Vector;
  const Eigen::Index n = static_cast<Eigen::Index>(model.size());
  Vector theta = Vector::Zero(n), gradient(n);
  typename Model::Matrix hessian(n, n);
  double value = model.value(theta);
  for (int iteration = 0; iteration < 100; ++iteration) {
    model.derivatives(theta, gradient, hessian);
    if (gradient.template lpNorm<Eigen::Infinity>() <= gradient_tolerance) break;
    const Vector step = hessian.ldlt().solve(-gradient);
    const double slope = gradient.dot(step);
    const double rounding = 16 * epsilon * std::max(1.0, std::abs(value));
    double t = 1.0;
    for (; t > 1e-10; t /= 2) {
      const double next = model.value(Vector(theta + t * step));
      if (next <= value + 1e-4 * t * slope || next - value <= rounding) {
        value = next;
        break;
      }
    }
    if (t <= 1e-10) break;  // no step lowers the objective: the optimum to rounding
    theta += t * step;
    if ((t * step).template lpNorm<Eigen::Infinity>() <= epsilon * (1.0 + theta.template lpNorm<Eigen::Infinity>())) break;
  }
  return theta;
}

}  // namespace

double LogisticFit::probability(double x, std::size_t k) const {
  if (n_classes == 2) {
    const double p = expit(x * coef[0] + intercept[0]);
    return k == 1 ? p : 1.0 - p;
  }
  double top = -std::numeric_limits<double>::infinity();
  for (std::size_t c = 0; c < n_classes; ++c) top = std::max(top, x * coef[c] + intercept[c]);
  double sum = 0.0;
  for (std::size_t c = 0; c < n_classes; ++c) sum += std::exp(x * coef[c] + intercept[c] - top);
  return std::exp(x * coef[k] + intercept[k] - top) / sum;
}

LogisticFit fit_logistic(std::span<const double> x, std::span<const std::size_t> classes, std::size_t n_classes,
                         double inverse_penalty) {
  if (n_classes < 2) throw std::invalid_argument("logistic regression needs at least 2 classes");
  if (x.size() != classes.size()) throw std::invalid_argument("logistic regression: lengths differ");
  if (std::any_of(classes.begin(), classes.end(), [&](std::size_t c) { return c >= n_classes; }))
    throw std::invalid_argument("logistic regression: class out of range");
  // Rounding in the gradient's sums grows with the values summed.
  double scale = 1.0;
  for (double v : x) scale += 1.0 + std::abs(v);
  const double tolerance = 64 * epsilon * scale;
  const double penalty = 1.0 / inverse_penalty;
  LogisticFit fit;
  fit.n_classes = n_classes;
  if (n_classes == 2) {
    const Eigen::Vector2d theta = newton_minimum(BinaryModel{x, classes, penalty}, tolerance);
    fit.coef = {theta[0]};
    fit.intercept = {theta[1]};
    return fit;
  }
  const VectorXd theta = newton_minimum(MultinomialModel{x, classes, n_classes, penalty}, tolerance);
  for (std::size_t c = 0; c < n_classes; ++c) {
    fit.coef.push_back(theta[c]);
    fit.intercept.push_back(c == 0 ? 0.0 : theta[n_classes + c - 1]);
  }
  return fit;
}

}  // namespace kalvora::stats
