// Analytics are console diagnostics only; nothing is sent to the service.

export type AnalyticsProperties = Record<string, unknown>;

export function trackEvent(event: string, properties: AnalyticsProperties = {}): void {
  console.log('[Analytics:event]', { event, ...properties });
}

export function trackPageView(path: string, query: string): void {
  console.log('[Analytics:pageview]', { path, query });
}
