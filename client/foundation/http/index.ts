// The one HTTP client, its error conventions, service health and the query cache.
export {
  apiClient,
  refreshAccessToken,
  createApiClient,
  isSessionFailure,
  AUTH_MODE_HEADER,
  NATIVE_AUTH_MODE,
  type ApiClient,
  type ApiClientOptions,
} from './apiClient';
export {
  createHttpClient,
  HttpError,
  isHttpError,
  type HttpClient,
  type HttpClientOptions,
  type HttpErrorCode,
  type HttpMethod,
  type HttpRequest,
  type HttpRequestOptions,
  type HttpResponse,
  type QueryParams,
} from './httpClient';
export {
  unwrap,
  getErrorMessage,
  bodyTexts,
  isCancelled,
  isUnanswered,
  serviceErrorText,
  ServiceRefusal,
  type ApiEnvelope,
  type ApiError,
  type ErrorTextOrder,
} from './envelope';
export {
  useServiceHealthStore,
  useServiceHealthMonitor,
  createHealthMonitor,
  HEALTH_CHECK_INTERVAL_MS,
  HEALTH_CHECK_TIMEOUT_MS,
  type HealthMonitor,
  type HealthMonitorOptions,
  type HealthSnapshot,
  type HealthStatus,
  type ServiceHealthState,
  type ServiceHealthStore,
} from './serviceHealth';
